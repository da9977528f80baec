#pragma once

#include "Platform/ProcessInfo.h"

#include <filesystem>

namespace tw::host {

// The Linux system's version: the distribution's name from os-release and the kernel's release.
class HostProcessInfo : public ProcessInfo {
public:
    explicit HostProcessInfo(std::filesystem::path osRelease = "/etc/os-release")
        : osRelease_(std::move(osRelease)) {}
    std::string operatingSystemVersionString() const override;

private:
    std::filesystem::path osRelease_;
};

} // namespace tw::host
