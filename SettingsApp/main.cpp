#include "Platform/Host/FontConfigWarmUp.h"
#include "Platform/Host/HostPlatform.h"
#include "Platform/Host/HostUnicodeText.h"
#include "Platform/Host/MacFacilities.h"
#include "Platform/Host/QuitOnBusLoss.h"
#include "Platform/Host/QuitOnSignals.h"
#include "SettingsApp/SettingsApp.h"
#include "Shared/Settings.h"
#include "Shared/Shared.h"
#include "SimDesktop/BenchProbe.h"
#include "Verdel/VDKitFonts.h"

#include <QApplication>
#include <QDBusConnection>
#include <cstdlib>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // Alongside the bus's start (see the agent's main).
    tw::host::FontConfigWarmUp fontConfig;
    // Writes only when TW_BENCH_PROBE names a file (bench/settings_vs_bare.sh).
    tw::sim::BenchProbe benchProbe;

    // The same domain file as the agent, always. Only the agent keeps a log; this program writes to the
    // system log only to report an error.
    tw::host::HostPlatform platform(tw::Shared::domain);
    // The agent's simulated Mac over the bus, or the same scenario loaded here while no agent serves one.
    // Waiting for it runs the event loop, where a quit would be lost: so it comes before the quit handlers
    // and the bus name (until then a signal ends the program as it ends any other).
    auto mac = tw::host::connectFacilities(QDBusConnection::sessionBus(), platform.dispatch(),
                                           tw::Shared::agentIdentifier, platform.bundle().resourcesPath(),
                                           platform.errors());
    tw::host::QuitOnSignals quitOnSignals;
    // Commands go to the agent; each is confirmed by it, so that one sent as this program quits arrives. A
    // copy started beside a running one waits in line for the name, where the agent finds it to ask it to
    // quit.
    platform.start(tw::Shared::agentIdentifier, tw::host::HostPlatform::NameTaken::queue);
    tw::host::QuitOnBusLoss quitOnBusLoss(QDBusConnection::sessionBus(), [] { QCoreApplication::quit(); });
    tw::Settings::install(std::make_unique<tw::Settings>(
        platform.store(), platform.local(), platform.distributed(), platform.bundle(), platform.errors()));

    tw::host::HostUnicodeText unicodeText;

    int status = 0;
    {
        tw::SettingsAppDelegate delegate({
            .facilities = {tw::Settings::shared(), platform.distributed(), platform.dispatch(), mac->audio(),
                           mac->workspace(), mac->textInput(), unicodeText, platform.local(), mac->windows()},
            .bundle = platform.bundle(),
            .onboarding = tw::TonwellSettingsApp::onboarding(),
            .initial = tw::SettingsAppDelegate::initialPage(std::getenv("TW_TAB")),
            .step = tw::SettingsAppDelegate::initialStep(std::getenv("TW_STEP")),
            .registerFonts =
                [&] {
                    fontConfig.wait();
                    tw::VDKitFonts::registerFonts(platform.bundle(), platform.systemLog());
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
