#pragma once

#include <string>

namespace tw {

// What the system says about itself to a process.
class ProcessInfo {
public:
    virtual ~ProcessInfo() = default;
    // The system's own human-readable version, e.g. "Version 14.4.1 (Build 23E224)".
    virtual std::string operatingSystemVersionString() const = 0;
};

} // namespace tw
