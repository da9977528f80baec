#include "Platform/Host/FontConfigWarmUp.h"
#include "Platform/Host/HostPlatform.h"
#include "Platform/Host/QuitOnSignals.h"
#include "Platform/SimDesktop/BenchProbe.h"
#include "Shared/Settings.h"
#include "Shared/Shared.h"
#include "Verdel/VDKitFonts.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // Alongside the bus's start (see the agent's main).
    tw::host::FontConfigWarmUp fontConfig;
    tw::host::QuitOnSignals quitOnSignals;
    // Writes only when TW_BENCH_PROBE names a file (bench/settings_vs_bare.sh).
    tw::sim::BenchProbe benchProbe;

    // The same domain file as the agent, always. Only the agent keeps a log; this program writes to the
    // system log only to report an error.
    tw::host::HostPlatform platform(tw::Shared::domain);
    // Commands go to the agent; each is confirmed by it, so that one sent as this program quits arrives.
    platform.start(tw::Shared::agentIdentifier);
    // Before any kit view is shown.
    fontConfig.wait();
    tw::VDKitFonts::registerFonts(platform.bundle().resourcesPath());
    tw::Settings::install(std::make_unique<tw::Settings>(
        platform.store(), platform.local(), platform.distributed(), platform.bundle(), platform.errors()));

    int status = app.exec();
    tw::Settings::install(nullptr);
    return status;
}
