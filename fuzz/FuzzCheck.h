#pragma once

// What the fuzz targets share: a broken promise of a parser ends the run like a crash, so that libFuzzer
// keeps the input that broke it; and equality of property-list values that counts NaN as itself.

#include "Platform/PlistValue.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#define TW_FUZZ_CHECK(condition)                                                                             \
    do {                                                                                                     \
        if (!(condition)) {                                                                                  \
            std::fprintf(stderr, "%s:%d: broken promise: %s\n", __FILE__, __LINE__, #condition);             \
            std::abort();                                                                                    \
        }                                                                                                    \
    } while (false)

namespace tw::fuzz {

// Equal values, where a NaN real equals a NaN real (PlistValue's own == says it does not).
inline bool sameValue(const PlistValue& a, const PlistValue& b) {
    if (a.type() != b.type())
        return false;
    switch (a.type()) {
    case PlistValue::Type::real:
        return *a.asReal() == *b.asReal() || (std::isnan(*a.asReal()) && std::isnan(*b.asReal()));
    case PlistValue::Type::array: {
        const auto &x = *a.asArray(), &y = *b.asArray();
        if (x.size() != y.size())
            return false;
        for (std::size_t i = 0; i < x.size(); ++i)
            if (!sameValue(x[i], y[i]))
                return false;
        return true;
    }
    case PlistValue::Type::dictionary: {
        const auto &x = *a.asDictionary(), &y = *b.asDictionary();
        if (x.size() != y.size())
            return false;
        for (auto i = x.begin(), j = y.begin(); i != x.end(); ++i, ++j)
            if (i->first != j->first || !sameValue(i->second, j->second))
                return false;
        return true;
    }
    default:
        return a == b;
    }
}

// For a stored JSON value: what decodes encodes, decodes again to the same value and encodes the same.
// Returns what the bytes decoded to, for checks of its own.
template <class Decode, class Encode>
auto checkRoundTrip(const std::uint8_t* data, std::size_t size, Decode decode, Encode encode) {
    auto decoded = decode(PlistData(data, data + size));
    if (!decoded)
        return decoded;
    auto encoded = encode(*decoded);
    TW_FUZZ_CHECK(encoded);
    auto again = decode(*encoded);
    TW_FUZZ_CHECK(again && *again == *decoded);
    TW_FUZZ_CHECK(encode(*again) == encoded);
    return decoded;
}

} // namespace tw::fuzz
