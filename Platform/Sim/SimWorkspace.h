#pragma once

#include "Platform/Dispatch.h"
#include "Platform/Workspace.h"

#include <functional>
#include <map>

namespace tw::sim {

// The simulated desktop: installed apps and the running-application list. Opening an app takes time;
// the app is running before the completion arrives, on the main queue. An app asked to terminate quits
// some time later, or never when it refuses.
class SimWorkspace : public Workspace {
public:
    // How long opening an app that does not run takes, when nothing else is set.
    static constexpr double openSeconds = 1.5;
    // How long an app asked to terminate takes to quit, when nothing else is set.
    static constexpr double quitSeconds = 0.2;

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
    bool terminate(const RunningApplication& app) override;
    void activateFileViewerSelecting(const std::vector<std::filesystem::path>& urls) override {
        fileViewerSelections_.push_back(urls);
    }
    void openURL(const std::string& url) override {
        openedURLs_.push_back(url);
        if (urlHandler_)
            urlHandler_(url);
    }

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
    // Quits one running instance; the World sets this to its own, which ends the app's processes too.
    void setQuitter(std::function<void(ProcessID pid)> quitter) { quitter_ = std::move(quitter); }
    // Hands every opened address on; the World sets this to System Settings' own.
    void setURLHandler(std::function<void(const std::string& url)> handler) {
        urlHandler_ = std::move(handler);
    }
    // Asked to terminate, this app quits after `seconds`, or never when it `refuses`.
    void scriptQuit(const std::string& bundleIdentifier, double seconds, bool refuses = false);

    // Record face.
    struct Open {
        double time;
        std::filesystem::path url;
        OpenConfiguration configuration;
    };
    const std::vector<Open>& opens() const { return opens_; }
    // The arguments an opening handed to the copy it started (empty for any other pid).
    std::vector<std::string> launchArguments(ProcessID pid) const;
    struct Termination {
        double time;
        ProcessID pid;
    };
    const std::vector<Termination>& terminations() const { return terminations_; }
    // Each selection shown in the file viewer.
    const std::vector<std::vector<std::filesystem::path>>& fileViewerSelections() const {
        return fileViewerSelections_;
    }
    const std::vector<std::string>& openedURLs() const { return openedURLs_; }

private:
    struct OpenScript {
        double seconds = openSeconds;
        std::optional<std::string> error;
    };
    struct QuitScript {
        double seconds = quitSeconds;
        bool refuses = false;
    };

    Dispatch& dispatch_;
    std::function<ProcessID(const InstalledApp&)> launcher_;
    std::function<void(ProcessID)> quitter_;
    std::function<void(const std::string&)> urlHandler_;
    std::map<std::string, OpenScript> openScripts_;
    std::map<std::string, QuitScript> quitScripts_;
    std::vector<Open> opens_;
    std::map<ProcessID, std::vector<std::string>> launchArguments_;
    std::vector<Termination> terminations_;
    std::vector<CancellableRef> pending_;
    std::vector<std::vector<std::filesystem::path>> fileViewerSelections_;
    std::vector<std::string> openedURLs_;
    LifetimeToken token_;
    std::map<std::string, InstalledApp> installed_;
    std::vector<RunningApplication> running_;
    mutable int listings_ = 0;
};

} // namespace tw::sim
