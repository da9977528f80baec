// The property-list codec, as the settings store, the bundle and the updater read files with it: bytes
// it accepts decode to a value that, once encoded, decodes to the same value.

#include "FuzzCheck.h"
#include "Platform/Host/PlistCodec.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

using namespace tw;
using namespace tw::host;

namespace {
// `value` with its dates as a form keeps them: the XML form drops the fraction of a second, toward its
// epoch 2001-01-01 (libplist writes the seconds rounded toward zero); the binary form
// reads the fraction of its real seconds back by truncating, so a date may come back a microsecond off
// (early after 2001, late before), never more.
PlistValue asKept(const PlistValue& value, PlistCodec::Format format, const PlistValue& back) {
    using namespace std::chrono;
    switch (value.type()) {
    case PlistValue::Type::date: {
        auto time = value.asDate()->time;
        if (format == PlistCodec::Format::xml) {
            const system_clock::time_point epoch{seconds(978'307'200)};
            return PlistDate{epoch + duration_cast<seconds>(time - epoch)};
        }
        auto* read = back.asDate();
        bool withinOne = read && read->time - time <= microseconds(1) && time - read->time <= microseconds(1);
        return withinOne ? back : value;
    }
    case PlistValue::Type::array: {
        PlistArray out;
        auto* other = back.asArray();
        for (std::size_t i = 0; i < value.asArray()->size(); ++i)
            out.push_back(asKept((*value.asArray())[i], format,
                                 other && i < other->size() ? (*other)[i] : PlistValue()));
        return out;
    }
    case PlistValue::Type::dictionary: {
        PlistDictionary out;
        auto* other = back.asDictionary();
        for (const auto& [key, item] : *value.asDictionary()) {
            auto it = other ? other->find(key) : PlistDictionary::const_iterator();
            out.emplace(key, asKept(item, format, other && it != other->end() ? it->second : PlistValue()));
        }
        return out;
    }
    default:
        return value;
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    auto value = PlistCodec::decode(bytes);
    if (!value)
        return 0;
    TW_FUZZ_CHECK(PlistCodec::withinLimits(bytes, {}));
    if (!PlistCodec::representable(*value))
        return 0;
    for (auto format : {PlistCodec::Format::binary, PlistCodec::Format::xml}) {
        auto back = PlistCodec::decode(PlistCodec::encode(*value, format));
        TW_FUZZ_CHECK(back && fuzz::sameValue(*back, asKept(*value, format, *back)));
    }
    return 0;
}
