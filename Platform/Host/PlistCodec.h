#pragma once

#include "Platform/PlistValue.h"

#include <optional>
#include <string>

namespace tw::host {

// Property-list bytes <-> PlistValue through libplist. Dates keep microseconds in the binary form; the
// XML form, like the platform's own, keeps whole seconds.
namespace PlistCodec {

enum class Format { xml, binary };

std::string encode(const PlistValue& value, Format format);
// XML or binary, detected from the bytes. None when they are not a property list.
std::optional<PlistValue> decode(const std::string& bytes);

} // namespace PlistCodec

} // namespace tw::host
