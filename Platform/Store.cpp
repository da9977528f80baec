#include "Store.h"

#include <cctype>
#include <cstdlib>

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
        return static_cast<std::int64_t>(*r);
    if (auto s = v->asString())
        return std::strtoll(s->c_str(), nullptr, 10);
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
        return std::strtod(s->c_str(), nullptr);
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

} // namespace tw
