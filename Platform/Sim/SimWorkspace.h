#pragma once

#include "Platform/Dispatch.h"
#include "Platform/Workspace.h"

#include <functional>
#include <map>

namespace tw::sim {

// The simulated desktop: installed apps and the running-application list. Opening an app takes time;
// the app is running before the completion arrives, on the main queue.
class SimWorkspace : public Workspace {
public:
    // How long opening an app that does not run takes, when nothing else is set.
    static constexpr double openSeconds = 1.5;

    struct InstalledApp {
        std::string bundleIdentifier;
        std::string name;
        std::filesystem::path path;
        std::optional<std::filesystem::path> iconPath;
        ActivationPolicy activationPolicy = ActivationPolicy::regular;
    };

    explicit SimWorkspace(Dispatch& dispatch);
    ~SimWorkspace() override;
    SimWorkspace(const SimWorkspace&) = delete;
    SimWorkspace& operator=(const SimWorkspace&) = delete;

    using Workspace::runningApplications;
    std::vector<RunningApplication> runningApplications() const override {
        ++listings_;
        return running_;
    }
    std::optional<RunningApplication> runningApplication(ProcessID pid) const override;
    std::optional<std::filesystem::path>
    urlForApplication(const std::string& bundleIdentifier) const override;
    std::optional<std::filesystem::path> iconForFile(const std::filesystem::path& path) const override;
    void openApplication(const std::filesystem::path& url, const OpenConfiguration& configuration,
                         OpenCompletion completion) override;
    void openURL(const std::string& url) override { openedURLs_.push_back(url); }

    // Steering face.
    void install(InstalledApp app);
    void uninstall(const std::string& bundleIdentifier) { installed_.erase(bundleIdentifier); }
    const InstalledApp* installed(const std::string& bundleIdentifier) const;
    std::vector<InstalledApp> installedApps() const;
    void addRunning(RunningApplication app);
    void removeRunning(ProcessID pid);
    // How many times the whole running-application list was asked for (the filtered form asks too).
    int listingCount() const { return listings_; }
    // Starts an installed app and returns its pid; the World sets this to its own launch.
    void setLauncher(std::function<ProcessID(const InstalledApp& app)> launcher) {
        launcher_ = std::move(launcher);
    }
    // Opening this app takes `seconds`; with an error, it fails after that time with this description.
    void scriptOpen(const std::string& bundleIdentifier, double seconds,
                    std::optional<std::string> error = std::nullopt);

    // Record face.
    struct Open {
        double time;
        std::filesystem::path url;
        OpenConfiguration configuration;
    };
    const std::vector<Open>& opens() const { return opens_; }
    const std::vector<std::string>& openedURLs() const { return openedURLs_; }

private:
    struct OpenScript {
        double seconds = openSeconds;
        std::optional<std::string> error;
    };

    Dispatch& dispatch_;
    std::function<ProcessID(const InstalledApp&)> launcher_;
    std::map<std::string, OpenScript> openScripts_;
    std::vector<Open> opens_;
    std::vector<std::string> openedURLs_;
    std::vector<CancellableRef> pendingOpens_;
    LifetimeToken token_;
    std::map<std::string, InstalledApp> installed_;
    std::vector<RunningApplication> running_;
    mutable int listings_ = 0;
};

} // namespace tw::sim
