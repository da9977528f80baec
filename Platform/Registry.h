#pragma once

#include "Platform/PlistValue.h"

#include <optional>
#include <string>
#include <vector>

namespace tw {

// The I/O Registry: services and their property dictionaries. Reads may block briefly; call them off the
// main thread.
class Registry {
public:
    virtual ~Registry() = default;
    // The properties of every service of the class, in the registry's order: none when the matching
    // itself fails; an entry is none when that service's properties cannot be read.
    virtual std::optional<std::vector<std::optional<PlistDictionary>>>
    matchingServices(const std::string& className) = 0;
};

} // namespace tw
