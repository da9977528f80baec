#include "PlistCodec.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <plist/plist.h>

namespace tw::host::PlistCodec {

namespace {

// Seconds between the Unix epoch and the property-list epoch (2001-01-01T00:00:00Z).
constexpr std::int64_t referenceOffset = 978307200;

struct NodeDeleter {
    void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};
using Node = std::unique_ptr<void, NodeDeleter>;

plist_t toNode(const PlistValue& value) {
    switch (value.type()) {
    case PlistValue::Type::boolean:
        return plist_new_bool(*value.asBool() ? 1 : 0);
    case PlistValue::Type::integer:
        // libplist keeps 64 bits and writes them back as a signed integer.
        return plist_new_uint(static_cast<std::uint64_t>(*value.asInteger()));
    case PlistValue::Type::real:
        return plist_new_real(*value.asReal());
    case PlistValue::Type::string:
        return plist_new_string(value.asString()->c_str());
    case PlistValue::Type::data: {
        const auto& d = *value.asData();
        return plist_new_data(reinterpret_cast<const char*>(d.data()), d.size());
    }
    case PlistValue::Type::date: {
        using namespace std::chrono;
        auto micros = duration_cast<microseconds>(value.asDate()->time.time_since_epoch()).count() -
                      referenceOffset * 1'000'000;
        auto sec = micros / 1'000'000;
        auto usec = micros % 1'000'000;
        if (usec < 0) {
            usec += 1'000'000;
            sec -= 1;
        }
        return plist_new_date(static_cast<std::int32_t>(sec), static_cast<std::int32_t>(usec));
    }
    case PlistValue::Type::array: {
        plist_t array = plist_new_array();
        for (const auto& item : *value.asArray())
            plist_array_append_item(array, toNode(item));
        return array;
    }
    case PlistValue::Type::dictionary: {
        plist_t dict = plist_new_dict();
        for (const auto& [key, item] : *value.asDictionary())
            plist_dict_set_item(dict, key.c_str(), toNode(item));
        return dict;
    }
    }
    return plist_new_bool(0);
}

std::string takeString(char* s) {
    std::string out = s ? s : "";
    std::free(s);
    return out;
}

// Deeper nesting fails the whole decode: converting and destroying nested values recurses, and bytes from
// another process or a hand-edited file must not exhaust the stack.
constexpr int maxDepth = 512;

// Types that have no PlistValue form (UID, key) are left out of their container; `tooDeep` is set when the
// nesting exceeds maxDepth.
std::optional<PlistValue> fromNode(plist_t node, int depth, bool& tooDeep) {
    if (depth > maxDepth) {
        tooDeep = true;
        return std::nullopt;
    }
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        std::uint8_t b = 0;
        plist_get_bool_val(node, &b);
        return PlistValue(b != 0);
    }
    case PLIST_UINT: {
        std::uint64_t v = 0;
        plist_get_uint_val(node, &v);
        return PlistValue(static_cast<std::int64_t>(v));
    }
    case PLIST_REAL: {
        double v = 0;
        plist_get_real_val(node, &v);
        return PlistValue(v);
    }
    case PLIST_STRING: {
        char* s = nullptr;
        plist_get_string_val(node, &s);
        return PlistValue(takeString(s));
    }
    case PLIST_DATA: {
        char* bytes = nullptr;
        std::uint64_t length = 0;
        plist_get_data_val(node, &bytes, &length);
        PlistData data(reinterpret_cast<std::uint8_t*>(bytes),
                       reinterpret_cast<std::uint8_t*>(bytes) + length);
        std::free(bytes);
        return PlistValue(std::move(data));
    }
    case PLIST_DATE: {
        std::int32_t sec = 0, usec = 0;
        plist_get_date_val(node, &sec, &usec);
        auto micros = (static_cast<std::int64_t>(sec) + referenceOffset) * 1'000'000 + usec;
        using namespace std::chrono;
        return PlistValue(
            PlistDate{system_clock::time_point(duration_cast<system_clock::duration>(microseconds(micros)))});
    }
    case PLIST_ARRAY: {
        PlistArray array;
        auto n = plist_array_get_size(node);
        for (std::uint32_t i = 0; i < n && !tooDeep; ++i)
            if (auto item = fromNode(plist_array_get_item(node, i), depth + 1, tooDeep))
                array.push_back(std::move(*item));
        return PlistValue(std::move(array));
    }
    case PLIST_DICT: {
        PlistDictionary dict;
        plist_dict_iter iter = nullptr;
        plist_dict_new_iter(node, &iter);
        for (;;) {
            char* key = nullptr;
            plist_t item = nullptr;
            plist_dict_next_item(node, iter, &key, &item);
            if (!item) {
                std::free(key);
                break;
            }
            auto name = takeString(key);
            auto v = fromNode(item, depth + 1, tooDeep);
            if (tooDeep)
                break;
            if (v)
                dict.emplace(std::move(name), std::move(*v));
        }
        std::free(iter);
        return PlistValue(std::move(dict));
    }
    default:
        return std::nullopt;
    }
}

} // namespace

bool representable(const PlistValue& value) {
    switch (value.type()) {
    case PlistValue::Type::string:
        return value.asString()->find('\0') == std::string::npos;
    case PlistValue::Type::date: {
        using namespace std::chrono;
        auto seconds =
            floor<std::chrono::seconds>(value.asDate()->time.time_since_epoch()).count() - referenceOffset;
        return seconds >= std::numeric_limits<std::int32_t>::min() &&
               seconds <= std::numeric_limits<std::int32_t>::max();
    }
    case PlistValue::Type::array:
        return std::all_of(value.asArray()->begin(), value.asArray()->end(),
                           [](const PlistValue& item) { return representable(item); });
    case PlistValue::Type::dictionary:
        return std::all_of(value.asDictionary()->begin(), value.asDictionary()->end(), [](const auto& entry) {
            return entry.first.find('\0') == std::string::npos && representable(entry.second);
        });
    default:
        return true;
    }
}

std::string encode(const PlistValue& value, Format format) {
    Node root(toNode(value));
    char* bytes = nullptr;
    std::uint32_t length = 0;
    if (format == Format::xml) {
        plist_to_xml(root.get(), &bytes, &length);
        std::string out(bytes ? bytes : "", bytes ? length : 0);
        plist_to_xml_free(bytes);
        return out;
    }
    plist_to_bin(root.get(), &bytes, &length);
    std::string out(bytes ? bytes : "", bytes ? length : 0);
    plist_to_bin_free(bytes);
    return out;
}

std::optional<PlistValue> decode(const std::string& bytes) {
    if (bytes.empty() || bytes.size() > std::numeric_limits<std::uint32_t>::max())
        return std::nullopt;
    plist_t raw = nullptr;
    plist_from_memory(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &raw);
    if (!raw)
        return std::nullopt;
    Node root(raw);
    bool tooDeep = false;
    auto value = fromNode(root.get(), 0, tooDeep);
    if (tooDeep)
        return std::nullopt;
    return value;
}

} // namespace tw::host::PlistCodec
