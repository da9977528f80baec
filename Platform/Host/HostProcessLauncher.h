#pragma once

#include "Platform/ProcessLauncher.h"

namespace tw::host {

// Starts a detached process by its absolute path: it is reparented away from this one, so it lives on after
// this program quits.
class HostProcessLauncher : public ProcessLauncher {
public:
    bool launch(const std::string& path, const std::vector<std::string>& arguments) override;
};

} // namespace tw::host
