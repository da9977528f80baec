// The apps' own volumes ("appVolumes"), as both programs read them from the settings: a map that decodes
// encodes, and decodes again to the same map.

#include "FuzzCheck.h"
#include "Shared/AppVolumeSetting.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

using namespace tw;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto volumes = fuzz::checkRoundTrip(data, size, AppVolumeSetting::decodeMap, AppVolumeSetting::encodeMap);
    if (volumes)
        for (const auto& [bundleID, setting] : *volumes)
            TW_FUZZ_CHECK(std::isfinite(setting.gain));
    return 0;
}
