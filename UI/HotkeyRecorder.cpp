#include "UI/HotkeyRecorder.h"

#include "App/Machine.h"

namespace tw {

HotkeyRecorder::HotkeyRecorder(const Machine& machine) : machine_(machine) {}

void HotkeyRecorder::record(const std::string&, Completion completion) {
    // No panel yet: the recording ends at once, cancelled.
    machine_.dispatch.async([completion = std::move(completion)] {
        if (completion)
            completion(std::nullopt);
    });
}

} // namespace tw
