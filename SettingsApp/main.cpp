#include "Platform/Host/FontConfigWarmUp.h"
#include "Platform/Host/HostPlatform.h"
#include "Platform/Host/QuitOnBusLoss.h"
#include "Platform/Host/QuitOnSignals.h"
#include "Platform/Sim/World.h"
#include "SettingsApp/SettingsApp.h"
#include "Shared/Settings.h"
#include "Shared/Shared.h"
#include "Verdel/VDKitFonts.h"

#include <QApplication>
#include <QDBusConnection>
#include <cstdlib>
#include <exception>

namespace {

// The simulated Mac the windows show: the scenario named by TW_WORLD, else the bundle's default, as the
// agent loads it.
void loadScenario(tw::sim::World& world, const tw::Bundle& bundle, const tw::ErrorSink& errors) {
    try {
        if (const char* scenario = std::getenv("TW_WORLD"); scenario && *scenario)
            world.loadFile(scenario);
        else
            world.loadDefault(bundle.resourcesPath());
    } catch (const std::exception& e) {
        errors(std::string("simulated mac could not load its scenario: ") + e.what());
    }
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // Alongside the bus's start (see the agent's main).
    tw::host::FontConfigWarmUp fontConfig;
    tw::host::QuitOnSignals quitOnSignals;

    // The same domain file as the agent, always. Only the agent keeps a log; this program writes to the
    // system log only to report an error.
    tw::host::HostPlatform platform(tw::Shared::domain);
    // Commands go to the agent; each is confirmed by it, so that one sent as this program quits arrives.
    platform.start(tw::Shared::agentIdentifier);
    tw::host::QuitOnBusLoss quitOnBusLoss(QDBusConnection::sessionBus(), [] { QCoreApplication::quit(); });
    tw::Settings::install(std::make_unique<tw::Settings>(
        platform.store(), platform.local(), platform.distributed(), platform.bundle(), platform.errors()));

    tw::sim::World world(platform.dispatch());
    loadScenario(world, platform.bundle(), platform.errors());

    int status = 0;
    {
        tw::SettingsAppDelegate delegate({
            .facilities = {tw::Settings::shared(), platform.distributed(), platform.dispatch(), world.audio,
                           world.workspace, world.textInput},
            .bundle = platform.bundle(),
            .onboarding = tw::TonwellSettingsApp::onboarding(),
            .initial = tw::SettingsAppDelegate::initialPage(std::getenv("TW_TAB")),
            .registerFonts =
                [&] {
                    fontConfig.wait();
                    tw::VDKitFonts::registerFonts(platform.bundle().resourcesPath());
                },
            .quit = [] { QCoreApplication::quit(); },
        });
        app.setQuitOnLastWindowClosed(delegate.applicationShouldTerminateAfterLastWindowClosed());
        delegate.applicationDidFinishLaunching();
        status = QApplication::exec();
        // Every end comes here once: the window closed, Quit, the agent's request, a signal, a lost bus.
        delegate.applicationWillTerminate();
    }
    tw::Settings::install(nullptr);
    return status;
}
