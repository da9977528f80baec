#include "App/SettingsLauncher.h"

#include "Core/Log.h"

#include <algorithm>
#include <cmath>

namespace tw {

std::filesystem::path SettingsLauncher::url(const Bundle& bundle) {
    return bundle.bundlePath() / "Contents" / "Helpers" / "Tonwell Settings.app";
}

SettingsLauncher::SettingsLauncher(const Machine& machine) : machine_(machine) {}

SettingsLauncher::~SettingsLauncher() {
    if (wait_)
        wait_->cancel();
}

void SettingsLauncher::open(bool onboarding) {
    auto app = url(machine_.bundle);
    if (!machine_.files.fileExists(app)) {
        Log::info("settings app missing at " + app.string());
        return;
    }
    // The settings program does not look for a running copy of itself; two would edit the same settings.
    askCopiesToQuit();
    ++opening_;
    onboarding_ = onboarding;
    if (wait_)
        wait_->cancel();
    wait_ = machine_.dispatch.after(delay, [this, alive = token_.weak(), opening = opening_] {
        if (LifetimeToken::alive(alive))
            openWhenGone(opening, std::lround(longestWait / recheck));
    });
}

void SettingsLauncher::askCopiesToQuit() {
    for (const auto& running : machine_.workspace.runningApplications(bundleIdentifier))
        if (std::find(quitting_.begin(), quitting_.end(), running.pid) == quitting_.end() &&
            machine_.workspace.terminate(running))
            quitting_.push_back(running.pid);
}

// Opens once the copies asked to quit are gone: two copies would edit the same settings, and the agent
// follows only the one that holds the bus name.
void SettingsLauncher::openWhenGone(std::uint64_t opening, long rechecksLeft) {
    if (opening != opening_)
        return;
    // One that appeared meanwhile, started by hand or opened for an earlier open, goes as well.
    askCopiesToQuit();
    const auto running = machine_.workspace.runningApplications(bundleIdentifier);
    std::erase_if(quitting_, [&](ProcessID pid) {
        return std::none_of(running.begin(), running.end(),
                            [pid](const auto& app) { return app.pid == pid; });
    });
    if (!quitting_.empty() || launching_ > 0) {
        if (rechecksLeft > 0) {
            wait_ = machine_.dispatch.after(recheck, [this, alive = token_.weak(), opening, rechecksLeft] {
                if (LifetimeToken::alive(alive))
                    openWhenGone(opening, rechecksLeft - 1);
            });
            return;
        }
        Log::info("settings app still running after the request to quit; opening another");
    }
    launch(opening);
}

void SettingsLauncher::launch(std::uint64_t opening) {
    wait_.reset();
    // Those that would not go are asked again by the next open.
    quitting_.clear();
    ++launching_;
    OpenConfiguration configuration;
    configuration.activates = true;
    configuration.createsNewApplicationInstance = true;
    if (onboarding_)
        configuration.arguments = {onboardingArgument};
    machine_.workspace.openApplication(
        url(machine_.bundle), configuration,
        [this, alive = token_.weak(), &dispatch = machine_.dispatch,
         opening](const std::optional<RunningApplication>& app, const std::optional<std::string>& error) {
            // May come on any thread: only the log line is written here.
            if (error)
                Log::info("could not open settings: " + *error);
            dispatch.async([this, alive, opening, app] {
                if (LifetimeToken::alive(alive))
                    launched(opening, app);
            });
        });
}

void SettingsLauncher::launched(std::uint64_t opening, const std::optional<RunningApplication>& app) {
    --launching_;
    // An open came while this copy was being opened: it goes, and the last open's copy starts after it.
    if (app && opening != opening_ &&
        std::find(quitting_.begin(), quitting_.end(), app->pid) == quitting_.end() &&
        machine_.workspace.terminate(*app))
        quitting_.push_back(app->pid);
}

} // namespace tw
