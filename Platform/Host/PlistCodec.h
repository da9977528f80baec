#pragma once

#include "Platform/PlistValue.h"

#include <optional>
#include <string>

namespace tw::host {

// Property-list bytes <-> PlistValue through libplist. Dates keep microseconds in the binary form; the
// XML form, like the platform's own, keeps whole seconds.
namespace PlistCodec {

enum class Format { xml, binary };

// False when encoding would change the value: a string or key holding a NUL byte, or a date more than
// 2^31 seconds from 2001-01-01 (libplist keeps 32-bit seconds).
bool representable(const PlistValue& value);
// Only for representable values.
std::string encode(const PlistValue& value, Format format);
// XML or binary, detected from the bytes. None when they are not a property list, or nest too deep.
std::optional<PlistValue> decode(const std::string& bytes);

} // namespace PlistCodec

} // namespace tw::host
