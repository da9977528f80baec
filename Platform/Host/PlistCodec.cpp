#include "PlistCodec.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <plist/plist.h>
#include <vector>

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

// Types that have no PlistValue form (UID, key) are left out of their container; `failed` is set when the
// nesting exceeds maxDepth or a string holds a NUL, which fails the whole decode.
std::optional<PlistValue> fromNode(plist_t node, int depth, bool& failed) {
    if (depth > maxDepth) {
        failed = true;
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
        // Read with its length: libplist's own copy asserts (and aborts) when the string holds a NUL.
        std::uint64_t length = 0;
        const char* s = plist_get_string_ptr(node, &length);
        std::string text(s ? s : "", s ? length : 0);
        if (text.find('\0') != std::string::npos) {
            failed = true;
            return std::nullopt;
        }
        return PlistValue(std::move(text));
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
        // libplist splits the binary form's real seconds into whole seconds rounded toward zero and the
        // size of the fraction, without its sign: before 2001 the fraction lies further back. (Within the
        // second before 2001 the sign is lost with the whole seconds' zero; such a date reads late.)
        const std::int64_t fraction = usec < 0 ? -static_cast<std::int64_t>(usec) : usec;
        auto micros =
            (static_cast<std::int64_t>(sec) + referenceOffset) * 1'000'000 + (sec < 0 ? -fraction : fraction);
        using namespace std::chrono;
        return PlistValue(
            PlistDate{system_clock::time_point(duration_cast<system_clock::duration>(microseconds(micros)))});
    }
    case PLIST_ARRAY: {
        PlistArray array;
        auto n = plist_array_get_size(node);
        for (std::uint32_t i = 0; i < n && !failed; ++i)
            if (auto item = fromNode(plist_array_get_item(node, i), depth + 1, failed))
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
            auto v = fromNode(item, depth + 1, failed);
            if (failed)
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

// Reads a big-endian unsigned integer of `size` bytes (1 to 8) at `at`; none when it runs past the end.
std::optional<std::uint64_t> readBigEndian(std::string_view bytes, std::uint64_t at, unsigned size) {
    if (size < 1 || size > 8 || at > bytes.size() || bytes.size() - at < size)
        return std::nullopt;
    std::uint64_t value = 0;
    for (unsigned i = 0; i < size; ++i)
        value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

// The element count of the object whose marker is at `at` (its low four bits, or the integer object after
// it when they are all set) and where its elements start; none when malformed.
std::optional<std::pair<std::uint64_t, std::uint64_t>> elementsAt(std::string_view bytes, std::uint64_t at) {
    std::uint64_t items = static_cast<unsigned char>(bytes[at]) & 0xF;
    std::uint64_t start = at + 1;
    if (items == 0xF) {
        // The count follows as an integer object: marker 0x1n, then 2^n bytes.
        auto intMarker = readBigEndian(bytes, start, 1);
        if (!intMarker || (*intMarker >> 4) != 0x1 || (*intMarker & 0xF) > 3)
            return std::nullopt;
        unsigned size = 1u << (*intMarker & 0xF);
        auto n = readBigEndian(bytes, start + 1, size);
        if (!n)
            return std::nullopt;
        items = *n;
        start += 1 + size;
    }
    return std::pair{items, start};
}

// Where the bytes of a binary list could spell U+0000 in a string: each zero byte (ASCII strings), and
// each pair of zero bytes by the parity of its start (UTF-16 strings), in order, so that each string is
// checked by a search, however often it is referenced and however strings overlap.
class NulIndex {
public:
    explicit NulIndex(std::string_view bytes) {
        for (std::uint64_t i = 0; i < bytes.size(); ++i)
            if (bytes[i] == '\0') {
                zeros_.push_back(i);
                if (i + 1 < bytes.size() && bytes[i + 1] == '\0')
                    pairs_[i % 2].push_back(i);
            }
    }
    // Whether [from, to) holds a zero byte, or a zero pair starting at `from` plus a multiple of 2.
    bool inAscii(std::uint64_t from, std::uint64_t to) const { return within(zeros_, from, to); }
    bool inUtf16(std::uint64_t from, std::uint64_t to) const { return within(pairs_[from % 2], from, to); }

private:
    static bool within(const std::vector<std::uint64_t>& at, std::uint64_t from, std::uint64_t to) {
        auto it = std::lower_bound(at.begin(), at.end(), from);
        return it != at.end() && *it < to;
    }
    std::vector<std::uint64_t> zeros_;
    std::vector<std::uint64_t> pairs_[2];
};

// Walks a binary list's object graph from its top object without recursion, counting every object as
// often as libplist would copy it. Leaves are not read, libplist checks their lengths itself, except
// strings when `nulInString` is given: it is set when one that is reached holds U+0000.
bool binaryWithinLimits(std::string_view bytes, const Limits& limits, bool* nulInString = nullptr) {
    constexpr std::size_t headerSize = 8, trailerSize = 32;
    if (bytes.size() < headerSize + trailerSize)
        return true; // too short to be parsed at all
    const std::uint64_t trailer = bytes.size() - trailerSize;
    const unsigned offsetSize = static_cast<unsigned char>(bytes[trailer + 6]);
    const unsigned refSize = static_cast<unsigned char>(bytes[trailer + 7]);
    auto count = readBigEndian(bytes, trailer + 8, 8);
    auto top = readBigEndian(bytes, trailer + 16, 8);
    auto table = readBigEndian(bytes, trailer + 24, 8);
    if (offsetSize < 1 || offsetSize > 8 || refSize < 1 || refSize > 8 || !count || !top || !table ||
        *top >= *count || *table > trailer || *count > (trailer - *table) / offsetSize)
        return false;

    struct Pending {
        std::uint64_t object;
        int depth;
    };
    std::vector<Pending> stack{{*top, 1}}; // depth counted as the XML scan counts it
    std::size_t seen = 0;
    std::optional<NulIndex> nuls; // made at the first string

    while (!stack.empty()) {
        auto [object, depth] = stack.back();
        stack.pop_back();
        if (++seen > limits.maxObjects || depth > limits.maxDepth)
            return false;
        auto offset = readBigEndian(bytes, *table + object * offsetSize, offsetSize);
        if (!offset || *offset < headerSize || *offset >= *table)
            return false;
        const unsigned kind = static_cast<unsigned char>(bytes[*offset]) >> 4;
        if (nulInString && !*nulInString && (kind == 0x5 || kind == 0x6)) {
            // ASCII (one byte a character) or UTF-16 (two); a malformed one libplist refuses itself.
            if (auto elements = elementsAt(bytes, *offset); elements && elements->first <= *table) {
                if (!nuls)
                    nuls.emplace(bytes);
                auto [units, start] = *elements;
                auto end = std::min<std::uint64_t>(start + units * (kind == 0x5 ? 1 : 2), *table);
                *nulInString = kind == 0x5 ? nuls->inAscii(start, end) : nuls->inUtf16(start, end);
            }
            continue;
        }
        if (kind != 0xA && kind != 0xC && kind != 0xD)
            continue;
        auto elements = elementsAt(bytes, *offset);
        if (!elements)
            return false;
        auto [items, refs] = *elements;
        const std::uint64_t children = kind == 0xD ? 2 * items : items;
        if (items > *table || children > (*table - std::min(refs, *table)) / refSize)
            return false;
        for (std::uint64_t i = 0; i < children; ++i) {
            auto child = readBigEndian(bytes, refs + i * refSize, refSize);
            if (!child || *child >= *count)
                return false;
            stack.push_back({*child, depth + 1});
        }
        if (stack.size() > limits.maxObjects)
            return false;
    }
    return true;
}

// The depth of <array> and <dict> elements in an XML list, by a scan that skips comments, processing
// instructions, declarations and CDATA sections. An XML list has no shared references, so its size
// bounds its object count.
bool xmlWithinLimits(std::string_view bytes, const Limits& limits) {
    auto skipPast = [&](std::size_t from, std::string_view end) {
        auto at = bytes.find(end, from);
        return at == std::string_view::npos ? bytes.size() : at + end.size();
    };
    int depth = 0;
    std::size_t i = 0;
    while ((i = bytes.find('<', i)) != std::string_view::npos) {
        auto rest = bytes.substr(i);
        if (rest.starts_with("<!--")) {
            i = skipPast(i + 4, "-->");
        } else if (rest.starts_with("<![CDATA[")) {
            i = skipPast(i + 9, "]]>");
        } else if (rest.starts_with("<?")) {
            i = skipPast(i + 2, "?>");
        } else if (rest.starts_with("<!")) {
            i = skipPast(i + 2, ">");
        } else {
            bool closing = rest.starts_with("</");
            auto nameStart = i + (closing ? 2 : 1);
            auto nameEnd = bytes.find_first_of(" \t\r\n/>", nameStart);
            auto name = bytes.substr(nameStart, nameEnd == std::string_view::npos ? std::string_view::npos
                                                                                  : nameEnd - nameStart);
            i = skipPast(i + 1, ">");
            bool selfClosing = i >= 2 && i <= bytes.size() && bytes[i - 2] == '/';
            if ((name == "array" || name == "dict") && !selfClosing) {
                depth = closing ? std::max(depth - 1, 0) : depth + 1;
                if (depth > limits.maxDepth)
                    return false;
            }
        }
    }
    return true;
}

} // namespace

bool withinLimits(std::string_view bytes, const Limits& limits) {
    if (bytes.size() > limits.maxBytes)
        return false;
    if (bytes.starts_with("bplist00"))
        return binaryWithinLimits(bytes, limits);
    return xmlWithinLimits(bytes, limits);
}

namespace {
// What decode lets libplist parse: within `limits`, and no string or key holding U+0000. libplist aborts
// on reading such a key or a string outside ASCII and cuts an ASCII one short; XML allows the character
// in no form, so any NUL byte refuses an XML list.
bool admissible(std::string_view bytes, const Limits& limits) {
    if (bytes.size() > limits.maxBytes)
        return false;
    if (!bytes.starts_with("bplist00"))
        return bytes.find('\0') == std::string_view::npos && xmlWithinLimits(bytes, limits);
    bool nulInString = false;
    return binaryWithinLimits(bytes, limits, &nulInString) && !nulInString;
}
} // namespace

namespace {
// Well-formed UTF-8: no stray or missing continuation byte, no overlong form, no surrogate, nothing past
// U+10FFFF.
bool validUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80) {
            ++i;
            continue;
        }
        const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
        if (length == 0 || lead > 0xF4 || text.size() - i < length)
            return false;
        char32_t code = lead & (0x7F >> length);
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (next & 0x3F);
        }
        constexpr char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < least[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

// The binary form keeps a string that is not ASCII as UTF-16, so only Unicode text survives it whole.
bool representableText(const std::string& text) {
    return text.find('\0') == std::string::npos && validUtf8(text);
}
} // namespace

bool representable(const PlistValue& value) {
    switch (value.type()) {
    case PlistValue::Type::string:
        return representableText(*value.asString());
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
            return representableText(entry.first) && representable(entry.second);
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

std::optional<PlistValue> decode(const std::string& bytes, const Limits& limits) {
    if (bytes.empty() || bytes.size() > std::numeric_limits<std::uint32_t>::max() ||
        !admissible(bytes, limits))
        return std::nullopt;
    plist_t raw = nullptr;
    plist_from_memory(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &raw);
    if (!raw)
        return std::nullopt;
    Node root(raw);
    bool failed = false;
    auto value = fromNode(root.get(), 0, failed);
    if (failed)
        return std::nullopt;
    return value;
}

} // namespace tw::host::PlistCodec
