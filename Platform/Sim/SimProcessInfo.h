#pragma once

#include "Platform/ProcessInfo.h"

namespace tw::sim {

// The simulated Mac's system version.
class SimProcessInfo : public ProcessInfo {
public:
    std::string operatingSystemVersionString() const override { return version_; }

    // Steering face.
    void setOperatingSystemVersionString(std::string version) { version_ = std::move(version); }

private:
    std::string version_ = "Version 15.5 (Build 24F74)";
};

} // namespace tw::sim
