#pragma once

// Helpers for the stored JSON of the settings: the decoding rules are those of the stored format's
// original reader (required keys, absent or null gives the default, a wrong type fails).

#include "Platform/PlistValue.h"

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace tw::jsoncoding {

using Json = nlohmann::json;
// Keeps keys in the order they are added, so objects are written in field order.
using OrderedJson = nlohmann::ordered_json;

// None when the bytes are not one JSON value.
std::optional<Json> parse(const PlistData& data);
// Compact text. Strings that are not valid UTF-8 get U+FFFD in place of their bad bytes, as the
// platform's strings never hold such bytes.
PlistData dump(const OrderedJson& json);

// Each returns false when the key is present with a value of another type (or out of range). A required
// key that is absent or null fails too; an optional one leaves `out` unchanged.
bool requiredString(const Json& object, const char* key, std::string& out);
bool optionalString(const Json& object, const char* key, std::optional<std::string>& out);
bool optionalBool(const Json& object, const char* key, bool& out);
bool requiredBool(const Json& object, const char* key, bool& out);
bool requiredUInt32(const Json& object, const char* key, std::uint32_t& out);
bool requiredFloat(const Json& object, const char* key, float& out);

// A finite float as the JSON number with its shortest decimal form (0.9f is written 0.9). None for NaN
// and infinities, which JSON cannot hold.
std::optional<double> encodableFloat(float value);

} // namespace tw::jsoncoding
