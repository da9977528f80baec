#pragma once

#include "Platform/PlistValue.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tw::host {

// Property-list bytes <-> PlistValue through libplist. Dates keep microseconds in the binary form, the
// last of them only within one (it holds seconds as a real, which libplist reads back by truncating); the
// XML form, like the platform's own, keeps whole seconds (libplist drops the fraction toward 2001).
namespace PlistCodec {

enum class Format { xml, binary };

// False when encoding would change the value: a string or key holding a NUL byte or bytes that are not
// UTF-8 (the binary form keeps text as UTF-16), or a date more than 2^31 seconds from 2001-01-01 (libplist
// keeps 32-bit seconds).
bool representable(const PlistValue& value);
// Only for representable values.
std::string encode(const PlistValue& value, Format format);
// Bounds on bytes from outside, checked before libplist sees them: it parses both forms recursively and
// copies a binary list's object once for every reference to it, so deep nesting exhausts the stack and a
// few hundred bytes of shared references expand without end.
struct Limits {
    std::size_t maxBytes = 8 * 1024 * 1024;
    int maxDepth = 512;
    // Values after shared references are expanded, keys included.
    std::size_t maxObjects = 1 << 20;
};

// XML or binary, detected from the bytes. None when they are not a property list, exceed `limits`, or
// hold a string or key with a NUL character (which libplist cannot read whole, and encode cannot write).
std::optional<PlistValue> decode(const std::string& bytes, const Limits& limits = {});
// True when `bytes`, if a property list, stays within `limits`; the check decode makes first.
bool withinLimits(std::string_view bytes, const Limits& limits);

} // namespace PlistCodec

} // namespace tw::host
