/*
 * Simulates opening and quitting apps on the injected Dispatch's clock. Each request is recorded
 * at once and finished by a delayed item, whose handle goes into pending_ so that the destructor
 * can cancel it. Per-bundle open and quit scripts set the delays, errors and refusals. The
 * launcher and quitter hooks let the owner start and end processes; without a quitter, quitting
 * only removes the entry from the running list. Delayed items check a weak lifetime token before
 * touching the workspace.
 */
#include "SimWorkspace.h"

#include <algorithm>

namespace tw::sim {

SimWorkspace::SimWorkspace(Dispatch& dispatch) : dispatch_(dispatch) {}

// Cancelling every pending item keeps any of them from running once the workspace is gone.
SimWorkspace::~SimWorkspace() {
    for (auto& open : pending_)
        open->cancel();
}

std::optional<RunningApplication> SimWorkspace::runningApplication(ProcessID pid) const {
    for (const auto& app : running_)
        if (app.pid == pid)
            return app;
    return std::nullopt;
}

std::optional<std::filesystem::path>
SimWorkspace::urlForApplication(const std::string& bundleIdentifier) const {
    if (auto* app = installed(bundleIdentifier))
        return app->path;
    return std::nullopt;
}

std::optional<std::filesystem::path> SimWorkspace::iconForFile(const std::filesystem::path& path) const {
    for (const auto& [id, app] : installed_)
        if (app.path == path)
            return app.iconPath;
    return std::nullopt;
}

void SimWorkspace::openApplication(const std::filesystem::path& url, const OpenConfiguration& configuration,
                                   OpenCompletion completion) {
    opens_.push_back({dispatch_.now(), url, configuration});
    const InstalledApp* app = nullptr;
    // The loop keeps the last match: if two installed apps share a path, the one whose bundle id
    // sorts last wins.
    for (const auto& [id, installed] : installed_)
        if (installed.path == url)
            app = &installed;
    if (!app) {
        auto name = url.filename().string();
        // An unknown path fails after 0.1 s, with the URL's file name in the message.
        pending_.push_back(dispatch_.after(0.1, [completion, name] {
            completion(std::nullopt, "The file \u201c" + name +
                                         "\u201d couldn\u2019t be opened because there is no such file.");
        }));
        return;
    }
    OpenScript script;
    if (auto it = openScripts_.find(app->bundleIdentifier); it != openScripts_.end())
        script = it->second;
    const bool newInstance = configuration.createsNewApplicationInstance;
    // Reopening an app that already runs, without asking for a new instance, takes 0.1 s instead
    // of the scripted or default 1.5 s. A scripted error keeps its own delay.
    if (!newInstance && !runningApplications(app->bundleIdentifier).empty() && !script.error)
        script.seconds = 0.1;
    auto weak = token_.weak();
    pending_.push_back(
        dispatch_.after(script.seconds, [this, weak, id = app->bundleIdentifier, script, newInstance,
                                         arguments = configuration.arguments, completion] {
            if (!LifetimeToken::alive(weak))
                return;
            if (script.error) {
                completion(std::nullopt, script.error);
                return;
            }
            std::optional<RunningApplication> launched;
            // Checked again when the item fires, since instances may start or quit during the
            // delay.
            if (auto instances = runningApplications(id); !newInstance && !instances.empty())
                launched = instances.front();
            // With no launcher, or with the app uninstalled during the delay, launched stays empty
            // and the completion reports a failure.
            if (!launched && launcher_)
                if (const auto* installed = this->installed(id)) {
                    ProcessID pid = launcher_(*installed);
                    launchArguments_[pid] = arguments;
                    // This finds the pid only if the launcher added it to the running list, for
                    // example through addRunning; otherwise the open fails even though the
                    // arguments were stored.
                    launched = runningApplication(pid);
                }
            // The completion comes separately from the launch, as the system calls it from elsewhere.
            dispatch_.async([completion, launched] {
                if (launched)
                    completion(launched, std::nullopt);
                else
                    completion(std::nullopt, "The application could not be launched.");
            });
        }));
}

bool SimWorkspace::terminate(const RunningApplication& app) {
    // Every request is recorded, even for a pid that is not running, which then returns false.
    terminations_.push_back({dispatch_.now(), app.pid});
    auto running = runningApplication(app.pid);
    if (!running)
        return false;
    QuitScript script;
    // An app without a bundle identifier looks up the script stored under the empty string.
    if (auto it = quitScripts_.find(running->bundleIdentifier.value_or("")); it != quitScripts_.end())
        script = it->second;
    // A refusing app still reports true, but nothing is scheduled, so it keeps running.
    if (script.refuses)
        return true;
    auto weak = token_.weak();
    pending_.push_back(dispatch_.after(script.seconds, [this, weak, pid = app.pid] {
        // Nothing happens if the app already quit during the delay.
        if (!LifetimeToken::alive(weak) || !runningApplication(pid))
            return;
        if (quitter_)
            quitter_(pid);
        else
            removeRunning(pid);
    }));
    return true;
}

void SimWorkspace::scriptQuit(const std::string& bundleIdentifier, double seconds, bool refuses) {
    quitScripts_[bundleIdentifier] = {seconds, refuses};
}

std::vector<std::string> SimWorkspace::launchArguments(ProcessID pid) const {
    auto it = launchArguments_.find(pid);
    return it == launchArguments_.end() ? std::vector<std::string>{} : it->second;
}

void SimWorkspace::scriptOpen(const std::string& bundleIdentifier, double seconds,
                              std::optional<std::string> error) {
    openScripts_[bundleIdentifier] = {seconds, std::move(error)};
}

void SimWorkspace::install(InstalledApp app) {
    // Installing again under the same bundle identifier replaces the earlier entry.
    installed_[app.bundleIdentifier] = std::move(app);
}

const SimWorkspace::InstalledApp* SimWorkspace::installed(const std::string& bundleIdentifier) const {
    auto it = installed_.find(bundleIdentifier);
    return it == installed_.end() ? nullptr : &it->second;
}

std::vector<SimWorkspace::InstalledApp> SimWorkspace::installedApps() const {
    std::vector<InstalledApp> out;
    for (const auto& [id, app] : installed_)
        out.push_back(app);
    return out;
}

void SimWorkspace::addRunning(RunningApplication app) {
    // Removing the pid first keeps each pid listed once; re-adding a pid moves its entry to the
    // end.
    removeRunning(app.pid);
    running_.push_back(std::move(app));
}

void SimWorkspace::removeRunning(ProcessID pid) {
    std::erase_if(running_, [&](const RunningApplication& app) { return app.pid == pid; });
}

} // namespace tw::sim
