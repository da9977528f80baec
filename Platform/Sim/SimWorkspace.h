#pragma once

#include "Platform/Workspace.h"

#include <map>

namespace tw::sim {

// The simulated desktop: installed apps and the running-application list.
class SimWorkspace : public Workspace {
public:
    struct InstalledApp {
        std::string bundleIdentifier;
        std::string name;
        std::filesystem::path path;
        std::optional<std::filesystem::path> iconPath;
        ActivationPolicy activationPolicy = ActivationPolicy::regular;
    };

    std::vector<RunningApplication> runningApplications() const override {
        ++listings_;
        return running_;
    }
    std::optional<RunningApplication> runningApplication(ProcessID pid) const override;
    std::optional<std::filesystem::path>
    urlForApplication(const std::string& bundleIdentifier) const override;
    std::optional<std::filesystem::path> iconForFile(const std::filesystem::path& path) const override;

    // Steering face.
    void install(InstalledApp app);
    const InstalledApp* installed(const std::string& bundleIdentifier) const;
    std::vector<InstalledApp> installedApps() const;
    void addRunning(RunningApplication app);
    void removeRunning(ProcessID pid);
    // How many times the whole running-application list was asked for.
    int listingCount() const { return listings_; }

private:
    std::map<std::string, InstalledApp> installed_;
    std::vector<RunningApplication> running_;
    mutable int listings_ = 0;
};

} // namespace tw::sim
