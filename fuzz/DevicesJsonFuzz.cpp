// The saved headphones ("devices"), as both programs read them from the settings: a list that decodes
// encodes, and decodes again to the same list.

#include "FuzzCheck.h"
#include "Shared/DeviceSetting.h"

#include <cstddef>
#include <cstdint>

using namespace tw;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto devices = DeviceSetting::decodeList(PlistData(data, data + size));
    if (!devices)
        return 0;
    auto encoded = DeviceSetting::encodeList(*devices);
    TW_FUZZ_CHECK(encoded);
    auto again = DeviceSetting::decodeList(*encoded);
    TW_FUZZ_CHECK(again && *again == *devices);
    TW_FUZZ_CHECK(DeviceSetting::encodeList(*again) == encoded);
    return 0;
}
