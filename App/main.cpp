#include "Core/Log.h"
#include "Platform/Host/HostPlatform.h"
#include "Platform/Host/QuitOnSignals.h"

#include <QApplication>
#include <QDir>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // An agent: no window, no taskbar entry, and closing a panel never ends it.
    app.setQuitOnLastWindowClosed(false);
    tw::host::QuitOnSignals quitOnSignals;

    tw::host::HostPlatform platform([](const std::string& message) { tw::Log::error(message); });
    tw::Log::install(platform.systemLog(), platform.bundle(), platform.dispatch(),
                     std::filesystem::path(QDir::homePath().toStdString()));
    platform.start();
    tw::Log::info("tonwell started");

    int status = app.exec();
    tw::Log::reset();
    return status;
}
