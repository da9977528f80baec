#pragma once

#include "Services/Machine.h"

#include <cstdint>
#include <filesystem>
#include <vector>

namespace tw {

// Starts the settings program inside the agent's bundle, always as a fresh instance and one at a time:
// running copies are asked to quit first, and the new one starts once they have gone (and with them their
// bus name), or after a bounded wait. An open that comes while another waits replaces it, so that a burst of
// opens starts one copy, in the mode of the last. Main thread only.
class SettingsLauncher {
public:
    static constexpr const char* bundleIdentifier = "com.marbleford.tonwell.settings";
    static constexpr const char* onboardingArgument = "--onboarding";
    // Between asking the running copies to quit and opening the new one, at the least.
    static constexpr double delay = 0.35;
    // How often the copies asked to quit are looked for after `delay`, and how long at most: a copy that
    // stays longer is logged and the new one opens beside it.
    static constexpr double recheck = 0.1;
    static constexpr double longestWait = 5.0;

    // `machine` must outlive the launcher.
    explicit SettingsLauncher(const Machine& machine);
    ~SettingsLauncher();
    SettingsLauncher(const SettingsLauncher&) = delete;
    SettingsLauncher& operator=(const SettingsLauncher&) = delete;

    // Returns at once; the program opens on the main queue `delay` seconds later, or once the copies asked
    // to quit have gone, in guide mode when `onboarding`. Failures are only logged.
    void open(bool onboarding);
    // "<bundle>/Contents/Helpers/Tonwell Settings.app".
    static std::filesystem::path url(const Bundle& bundle);

private:
    // Asks every running copy not yet asked to quit.
    void askCopiesToQuit();
    // Opens for the open numbered `opening` once the copies asked to quit have gone and no copy is still
    // being opened, looking again `rechecksLeft` more times.
    void openWhenGone(std::uint64_t opening, long rechecksLeft);
    void launch(std::uint64_t opening);
    void launched(std::uint64_t opening, const std::optional<RunningApplication>& app);

    const Machine& machine_;
    // The last open's number and mode; an open waiting under another number has been replaced.
    std::uint64_t opening_ = 0;
    bool onboarding_ = false;
    // Copies asked to quit and not yet seen gone.
    std::vector<ProcessID> quitting_;
    // Opens asked of the workspace whose completion has not come yet.
    int launching_ = 0;
    CancellableRef wait_;
    LifetimeToken token_;
};

} // namespace tw
