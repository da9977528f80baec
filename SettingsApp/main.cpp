#include "Platform/Host/HostPlatform.h"
#include "Platform/Host/QuitOnSignals.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    tw::host::QuitOnSignals quitOnSignals;

    // The file log belongs to the agent; this program reports to the system log only.
    tw::host::HostPlatform platform;
    platform.start();
    platform.systemLog().write(tw::SystemLog::Level::info,
                               platform.bundle().identifier().value_or("com.marbleford.tonwell.settings"),
                               "core", "tonwell settings started");
    return app.exec();
}
