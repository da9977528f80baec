#include "JsonCoding.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace tw::jsoncoding {

namespace {
// The value under `key`, or null when it is absent or JSON null.
const Json* present(const Json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return nullptr;
    return &*it;
}
} // namespace

std::optional<Json> parse(const PlistData& data) {
    Json json = Json::parse(data.begin(), data.end(), nullptr, /*allow_exceptions=*/false);
    if (json.is_discarded())
        return std::nullopt;
    return json;
}

PlistData dump(const OrderedJson& json) {
    auto text = json.dump(-1, ' ', false, nlohmann::detail::error_handler_t::replace);
    return PlistData(text.begin(), text.end());
}

bool requiredString(const Json& object, const char* key, std::string& out) {
    auto v = present(object, key);
    if (!v || !v->is_string())
        return false;
    out = v->get<std::string>();
    return true;
}

bool optionalString(const Json& object, const char* key, std::optional<std::string>& out) {
    auto v = present(object, key);
    if (!v)
        return true;
    if (!v->is_string())
        return false;
    out = v->get<std::string>();
    return true;
}

bool optionalBool(const Json& object, const char* key, bool& out) {
    auto v = present(object, key);
    if (!v)
        return true;
    if (!v->is_boolean())
        return false;
    out = v->get<bool>();
    return true;
}

bool requiredBool(const Json& object, const char* key, bool& out) {
    return present(object, key) && optionalBool(object, key, out);
}

bool requiredUInt32(const Json& object, const char* key, std::uint32_t& out) {
    auto v = present(object, key);
    if (!v)
        return false;
    constexpr auto max = std::numeric_limits<std::uint32_t>::max();
    if (v->is_number_unsigned()) {
        auto n = v->get<std::uint64_t>();
        if (n > max)
            return false;
        out = static_cast<std::uint32_t>(n);
        return true;
    }
    if (v->is_number_float()) {
        // A number written with a fraction or exponent still counts when it is exactly a whole number.
        auto d = v->get<double>();
        if (!(d >= 0 && d <= max) || std::trunc(d) != d)
            return false;
        out = static_cast<std::uint32_t>(d);
        return true;
    }
    return false; // negative integers and non-numbers
}

bool requiredFloat(const Json& object, const char* key, float& out) {
    auto v = present(object, key);
    if (!v || !v->is_number())
        return false;
    auto d = v->get<double>();
    // Values up to halfway past the largest float round to it: the shortest text of that float, as
    // `encodableFloat` writes it ("3.4028235e+38"), reads back a little above it.
    constexpr float largest = std::numeric_limits<float>::max();
    const double overflowsAt = std::ldexp(1.0, 128) - std::ldexp(1.0, 103);
    if (!std::isfinite(d) || std::fabs(d) >= overflowsAt)
        return false; // does not fit in a 32-bit float
    out = std::fabs(d) > largest ? (d > 0 ? largest : -largest) : static_cast<float>(d);
    return true;
}

std::optional<double> encodableFloat(float value) {
    if (!std::isfinite(value))
        return std::nullopt;
    char buffer[32];
    auto written = std::to_chars(buffer, buffer + sizeof buffer, value);
    double shortest = value;
    std::from_chars(buffer, written.ptr, shortest);
    return shortest;
}

} // namespace tw::jsoncoding
