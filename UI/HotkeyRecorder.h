#pragma once

#include "Shared/HotkeyCombo.h"

#include <functional>
#include <optional>
#include <string>

namespace tw {

struct Machine;

// Records a global shortcut for one headphone in a small floating panel.
class HotkeyRecorder {
public:
    using Completion = std::function<void(std::optional<HotkeyCombo>)>;

    explicit HotkeyRecorder(const Machine& machine);

    // Starts a recording for the device called `name`; `completion` is called exactly once, later, with the
    // recorded shortcut or with none.
    void record(const std::string& name, Completion completion);

private:
    const Machine& machine_;
};

} // namespace tw
