// The apps' own volumes ("appVolumes"), as both programs read them from the settings: a map that decodes
// encodes, and decodes again to the same map.

#include "FuzzCheck.h"
#include "Shared/AppVolumeSetting.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

using namespace tw;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto volumes = AppVolumeSetting::decodeMap(PlistData(data, data + size));
    if (!volumes)
        return 0;
    for (const auto& [bundleID, setting] : *volumes)
        TW_FUZZ_CHECK(std::isfinite(setting.gain));
    auto encoded = AppVolumeSetting::encodeMap(*volumes);
    TW_FUZZ_CHECK(encoded);
    auto again = AppVolumeSetting::decodeMap(*encoded);
    TW_FUZZ_CHECK(again && *again == *volumes);
    TW_FUZZ_CHECK(AppVolumeSetting::encodeMap(*again) == encoded);
    return 0;
}
