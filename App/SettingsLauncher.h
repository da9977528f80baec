#pragma once

#include "Services/Machine.h"

#include <filesystem>

namespace tw {

// Starts the settings program inside the agent's bundle, always as a fresh instance: running copies are
// asked to quit first, and the new one starts once they have gone (and with them their bus name), or
// after a bounded wait.
class SettingsLauncher {
public:
    SettingsLauncher() = delete;

    static constexpr const char* bundleIdentifier = "com.marbleford.tonwell.settings";
    static constexpr const char* onboardingArgument = "--onboarding";
    // Between asking the running copies to quit and opening the new one, at the least.
    static constexpr double delay = 0.35;
    // How often the copies asked to quit are looked for after `delay`, and how long at most: a copy that
    // stays longer is logged and the new one opens beside it.
    static constexpr double recheck = 0.1;
    static constexpr double longestWait = 5.0;

    // Returns at once; the program opens on the main queue `delay` seconds later, or once the copies asked
    // to quit have gone, in guide mode when `onboarding`. Failures are only logged.
    static void open(const Machine& machine, bool onboarding);
    // "<bundle>/Contents/Helpers/Tonwell Settings.app".
    static std::filesystem::path url(const Bundle& bundle);
};

} // namespace tw
