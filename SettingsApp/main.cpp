#include "Platform/Host/HostPlatform.h"
#include "Platform/Host/QuitOnSignals.h"
#include "Shared/Settings.h"
#include "Shared/Shared.h"
#include "Verdel/VDKitFonts.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    tw::host::QuitOnSignals quitOnSignals;

    // The same domain file as the agent, always. The file log belongs to the agent; this program reports
    // to the system log only.
    tw::host::HostPlatform platform(tw::Shared::domain);
    platform.start();
    // Before any kit view is shown.
    tw::VDKitFonts::registerFonts(platform.bundle().resourcesPath());
    tw::Settings::install(std::make_unique<tw::Settings>(
        platform.store(), platform.local(), platform.distributed(), platform.bundle(),
        [&platform](const std::string& line) { platform.reportError(line); }));
    platform.systemLog().write(tw::SystemLog::Level::info,
                               platform.bundle().identifier().value_or("com.marbleford.tonwell.settings"),
                               "core", "tonwell settings started");

    int status = app.exec();
    tw::Settings::install(nullptr);
    return status;
}
