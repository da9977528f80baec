// The system profiler's Bluetooth report, as the agent reads battery levels from it: whatever it holds,
// every level found lies in 0...100 under a normalised address.

#include "Core/Bluetooth/Battery.h"
#include "FuzzCheck.h"
#include "Platform/Host/HostUnicodeText.h"
#include "Shared/DeviceSetting.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

using namespace tw;

namespace {
bool isLevel(const std::optional<int>& level) {
    return !level || (*level >= 0 && *level <= 100);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const host::HostUnicodeText unicode;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const Battery::Time now{std::chrono::seconds(1'800'000'000)};
    for (const auto& [address, levels] : Battery::parseSystemProfiler(text, now, unicode)) {
        TW_FUZZ_CHECK(normalizedAddress(address) == address);
        TW_FUZZ_CHECK(isLevel(levels.left) && isLevel(levels.right) && isLevel(levels.caseLevel) &&
                      isLevel(levels.single));
        TW_FUZZ_CHECK(levels.left || levels.right || levels.caseLevel || levels.single);
        TW_FUZZ_CHECK(levels.readAt == now);
    }
    return 0;
}
