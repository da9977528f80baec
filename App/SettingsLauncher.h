#pragma once

#include "Services/Machine.h"

#include <filesystem>

namespace tw {

// Starts the settings program inside the agent's bundle, always as a fresh instance: running copies are
// asked to quit first, and the new one starts a moment later.
class SettingsLauncher {
public:
    SettingsLauncher() = delete;

    static constexpr const char* bundleIdentifier = "com.marbleford.tonwell.settings";
    static constexpr const char* onboardingArgument = "--onboarding";
    // Between asking the running copies to quit and opening the new one.
    static constexpr double delay = 0.35;

    // Returns at once; the program opens `delay` seconds later on the main queue, in guide mode when
    // `onboarding`. Failures are only logged.
    static void open(const Machine& machine, bool onboarding);
    // "<bundle>/Contents/Helpers/Tonwell Settings.app".
    static std::filesystem::path url(const Bundle& bundle);
};

} // namespace tw
