#include "Store.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>

namespace tw {

namespace {
// The string-to-Boolean rule of the platform: leading blanks skipped, then "Y", "y", "T", "t" or a
// non-zero number (after an optional sign and leading zeros) is true.
bool stringIsTrue(const std::string& s) {
    std::size_t i = 0;
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i])))
        ++i;
    if (i == s.size())
        return false;
    char c = s[i];
    if (c == 'Y' || c == 'y' || c == 'T' || c == 't')
        return true;
    if (c == '+' || c == '-')
        ++i;
    while (i < s.size() && s[i] == '0')
        ++i;
    return i < s.size() && s[i] >= '1' && s[i] <= '9';
}

// Numbers in strings are read the platform's way: leading blanks and a "+" skipped, the longest number
// that follows taken, nothing readable gives 0. std::from_chars, unlike strtod, ignores the C locale: a
// German locale must not turn "2.5" into 2.
std::string_view numberText(const std::string& s) {
    std::string_view text(s);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    if (text.starts_with('+') && !text.substr(1).starts_with('-'))
        text.remove_prefix(1);
    return text;
}

std::int64_t parseInteger(const std::string& s) {
    auto text = numberText(s);
    std::int64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error == std::errc::result_out_of_range)
        return text.starts_with('-') ? std::numeric_limits<std::int64_t>::min()
                                     : std::numeric_limits<std::int64_t>::max();
    return error == std::errc() ? value : 0;
}

double parseReal(const std::string& s) {
    auto text = numberText(s);
    double value = 0.0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error == std::errc::result_out_of_range) {
        // Too small reads as zero, too large as infinity, each with its sign.
        auto matched = text.substr(0, static_cast<std::size_t>(end - text.data()));
        auto exponent = matched.find_first_of("eE");
        double magnitude = exponent != std::string_view::npos && matched.substr(exponent + 1).starts_with('-')
                               ? 0.0
                               : HUGE_VAL;
        return text.starts_with('-') ? -magnitude : magnitude;
    }
    return error == std::errc() ? value : 0.0;
}

// A real as an integer, truncated toward zero: NaN reads 0 and values beyond the 64-bit range clamp,
// where a plain cast would be undefined.
std::int64_t clampToInteger(double r) {
    constexpr double limit = 9223372036854775808.0; // 2^63
    if (std::isnan(r))
        return 0;
    if (r >= limit)
        return std::numeric_limits<std::int64_t>::max();
    if (r < -limit)
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(r);
}
} // namespace

bool Store::boolean(const std::string& key) const {
    auto v = object(key);
    if (!v)
        return false;
    if (auto b = v->asBool())
        return *b;
    if (auto n = v->number())
        return *n != 0.0;
    if (auto s = v->asString())
        return stringIsTrue(*s);
    return false;
}

std::int64_t Store::integer(const std::string& key) const {
    auto v = object(key);
    if (!v)
        return 0;
    if (auto b = v->asBool())
        return *b ? 1 : 0;
    if (auto i = v->asInteger())
        return *i;
    if (auto r = v->asReal())
        return clampToInteger(*r);
    if (auto s = v->asString())
        return parseInteger(*s);
    return 0;
}

double Store::real(const std::string& key) const {
    auto v = object(key);
    if (!v)
        return 0.0;
    if (auto b = v->asBool())
        return *b ? 1.0 : 0.0;
    if (auto n = v->number())
        return *n;
    if (auto s = v->asString())
        return parseReal(*s);
    return 0.0;
}

std::optional<std::string> Store::string(const std::string& key) const {
    auto v = object(key);
    if (!v)
        return std::nullopt;
    if (auto s = v->asString())
        return *s;
    return std::nullopt;
}

std::optional<PlistData> Store::data(const std::string& key) const {
    auto v = object(key);
    if (!v)
        return std::nullopt;
    if (auto d = v->asData())
        return *d;
    return std::nullopt;
}

std::optional<std::vector<std::string>> Store::stringArray(const std::string& key) const {
    auto v = object(key);
    if (!v)
        return std::nullopt;
    auto a = v->asArray();
    if (!a)
        return std::nullopt;
    std::vector<std::string> out;
    for (const auto& item : *a) {
        auto s = item.asString();
        if (!s)
            return std::nullopt;
        out.push_back(*s);
    }
    return out;
}

void Store::apply(Changes changes) {
    for (auto& [key, value] : changes) {
        if (value)
            set(key, std::move(*value));
        else
            remove(key);
    }
}

} // namespace tw
