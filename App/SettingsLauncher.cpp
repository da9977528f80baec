#include "App/SettingsLauncher.h"

#include "Core/Log.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace tw {

std::filesystem::path SettingsLauncher::url(const Bundle& bundle) {
    return bundle.bundlePath() / "Contents" / "Helpers" / "Tonwell Settings.app";
}

namespace {

struct Opening {
    Workspace& workspace;
    Dispatch& dispatch;
    std::filesystem::path app;
    OpenConfiguration configuration;
    std::vector<ProcessID> quitting;
};

bool anyStillRunning(const Opening& opening) {
    for (const auto& running : opening.workspace.runningApplications(SettingsLauncher::bundleIdentifier))
        if (std::find(opening.quitting.begin(), opening.quitting.end(), running.pid) !=
            opening.quitting.end())
            return true;
    return false;
}

// Opens once the copies asked to quit are gone: two copies would edit the same settings, and the agent
// follows only the one that holds the bus name.
void openWhenGone(std::shared_ptr<const Opening> opening, long rechecksLeft) {
    if (anyStillRunning(*opening)) {
        if (rechecksLeft > 0) {
            // Nothing here outlives the agent: the machine does, and the work holds no object of ours.
            opening->dispatch.after(SettingsLauncher::recheck,
                                    [opening, rechecksLeft] { openWhenGone(opening, rechecksLeft - 1); });
            return;
        }
        Log::info("settings app still running after the request to quit; opening another");
    }
    opening->workspace.openApplication(opening->app, opening->configuration,
                                       [](const auto&, const std::optional<std::string>& error) {
                                           if (error)
                                               Log::info("could not open settings: " + *error);
                                       });
}

} // namespace

void SettingsLauncher::open(const Machine& machine, bool onboarding) {
    auto app = url(machine.bundle);
    if (!machine.files.fileExists(app)) {
        Log::info("settings app missing at " + app.string());
        return;
    }
    // The settings program does not look for a running copy of itself; two would edit the same settings.
    std::vector<ProcessID> quitting;
    for (const auto& running : machine.workspace.runningApplications(bundleIdentifier))
        if (machine.workspace.terminate(running))
            quitting.push_back(running.pid);

    OpenConfiguration configuration;
    configuration.activates = true;
    configuration.createsNewApplicationInstance = true;
    if (onboarding)
        configuration.arguments = {onboardingArgument};
    auto opening = std::make_shared<const Opening>(Opening{
        machine.workspace, machine.dispatch, std::move(app), std::move(configuration), std::move(quitting)});
    machine.dispatch.after(delay, [opening] { openWhenGone(opening, std::lround(longestWait / recheck)); });
}

} // namespace tw
