// The saved headphones ("devices"), as both programs read them from the settings: a list that decodes
// encodes, and decodes again to the same list.

#include "FuzzCheck.h"
#include "Shared/DeviceSetting.h"

#include <cstddef>
#include <cstdint>

using namespace tw;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::checkRoundTrip(data, size, DeviceSetting::decodeList, DeviceSetting::encodeList);
    return 0;
}
