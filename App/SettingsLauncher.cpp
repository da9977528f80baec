#include "App/SettingsLauncher.h"

#include "Core/Log.h"

namespace tw {

std::filesystem::path SettingsLauncher::url(const Bundle& bundle) {
    return bundle.bundlePath() / "Contents" / "Helpers" / "Tonwell Settings.app";
}

void SettingsLauncher::open(const Machine& machine, bool onboarding) {
    auto app = url(machine.bundle);
    if (!machine.files.fileExists(app)) {
        Log::info("settings app missing at " + app.string());
        return;
    }
    // The settings program does not look for a running copy of itself; two would edit the same settings.
    for (const auto& running : machine.workspace.runningApplications(bundleIdentifier))
        machine.workspace.terminate(running);

    OpenConfiguration configuration;
    configuration.activates = true;
    configuration.createsNewApplicationInstance = true;
    if (onboarding)
        configuration.arguments = {onboardingArgument};
    Workspace& workspace = machine.workspace;
    // Nothing here outlives the agent: the machine does, and the work holds no object of ours.
    machine.dispatch.after(delay, [&workspace, app, configuration] {
        workspace.openApplication(app, configuration,
                                  [](const auto&, const std::optional<std::string>& error) {
                                      if (error)
                                          Log::info("could not open settings: " + *error);
                                  });
    });
}

} // namespace tw
