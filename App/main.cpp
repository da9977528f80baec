#include "App/AppDelegate.h"
#include "App/Machine.h"
#include "Core/Audio/AudioProcessMonitor.h"
#include "Core/Bluetooth/BluetoothAccess.h"
#include "Core/Hotkeys.h"
#include "Core/Log.h"
#include "Core/MediaKeys/Players.h"
#include "Platform/Host/HostPlatform.h"
#include "Platform/Host/HostSoftwareUpdates.h"
#include "Platform/Host/QtHttpClient.h"
#include "Platform/Host/QuitOnSignals.h"
#include "Platform/Host/Widgets/QtDialogs.h"
#include "Platform/Host/WorldBusFace.h"
#include "Platform/Host/ZipFolderArchiver.h"
#include "Platform/Sim/World.h"
#include "Platform/SimDesktop/BenchProbe.h"
#include "Platform/SimDesktop/MenuBarStrip.h"
#include "Shared/Settings.h"
#include "Shared/Shared.h"
#include "Verdel/VDKitFonts.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDir>
#include <cstdlib>
#include <exception>
#include <nlohmann/json.hpp>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // An agent: no window, no taskbar entry, and closing a panel never ends it.
    app.setQuitOnLastWindowClosed(false);
    tw::host::QuitOnSignals quitOnSignals;

    tw::host::HostPlatform platform(tw::Shared::domain,
                                    [](const std::string& line) { tw::Log::error(line); });
    tw::Log::install(platform.systemLog(), platform.bundle(), platform.dispatch(),
                     std::filesystem::path(QDir::homePath().toStdString()));
    platform.start();
    tw::Settings::install(std::make_unique<tw::Settings>(
        platform.store(), platform.local(), platform.distributed(), platform.bundle(), platform.errors()));
    auto& settings = tw::Settings::shared();

    // The simulated Mac the agent runs on: the scenario named by TW_WORLD, else the bundle's default.
    tw::sim::World world(platform.dispatch());
    try {
        if (const char* scenario = std::getenv("TW_WORLD"); scenario && *scenario)
            world.loadFile(scenario);
        else
            world.loadDefault(platform.bundle().resourcesPath());
    } catch (const std::exception& e) {
        tw::Log::error(std::string("simulated mac could not load its scenario: ") + e.what());
    }
    // A person or a program test steers the simulated Mac with tonwell-world.
    tw::host::WorldBusFace worldFace(QDBusConnection::sessionBus(), [&world](const std::string& json) {
        try {
            world.step(nlohmann::json::parse(json));
            return std::string();
        } catch (const std::exception& e) {
            return std::string(e.what());
        }
    });

    auto& dispatch = platform.dispatch();
    auto& monitor = tw::AudioProcessMonitor::install(std::make_unique<tw::AudioProcessMonitor>(
        world.audio, world.workspace, world.processTable, dispatch));
    tw::BluetoothAccess::install(
        std::make_unique<tw::BluetoothAccess>(world.bluetooth, dispatch, platform.local()));
    tw::Hotkeys::install(std::make_unique<tw::Hotkeys>(world.hotKeys, world.textInput, dispatch));
    tw::Players::install(world.workspace, world.players, dispatch);

    tw::host::QtDialogs dialogs;
    tw::host::HostSoftwareUpdates softwareUpdates(
        dispatch, {.folder = tw::host::HostSoftwareUpdates::defaultFolder(),
                   .log = [](const std::string& line) { tw::Log::error(line); }});
    tw::host::ZipFolderArchiver archiver;
    tw::host::QtHttpClient http;
    // The menu bar the status items stand in, along the top of the primary screen.
    tw::sim::MenuBarStrip strip(tw::sim::MenuBarStrip::defaultPlacesFile());
    // Measurements for bench/agent_vs_bare.sh; idle unless asked for.
    tw::sim::BenchProbe benchProbe(strip);
    tw::Machine machine{.dispatch = dispatch,
                        .local = platform.local(),
                        .distributed = platform.distributed(),
                        .settings = settings,
                        .bundle = platform.bundle(),
                        .bluetooth = world.bluetooth,
                        .power = world.power,
                        .registry = world.registry,
                        .tools = world.tools,
                        .audio = world.audio,
                        .eventTaps = world.eventTaps,
                        .accessibility = world.accessibility,
                        .workspace = world.workspace,
                        .loginItem = world.loginItem,
                        .textInput = world.textInput,
                        .statusBar = strip,
                        .dialogs = dialogs,
                        .processInfo = world.processInfo,
                        .files = world.files,
                        .launcher = world.launcher,
                        .softwareUpdates = softwareUpdates,
                        .archiver = archiver,
                        .http = http,
                        .osVersion = world.osVersion};
    int status = 0;
    {
        tw::AppDelegate delegate(machine, monitor);
        // Before any kit view is shown.
        tw::VDKitFonts::registerFonts(platform.bundle().resourcesPath());
        delegate.applicationDidFinishLaunching();
        status = app.exec();
    }
    tw::Players::reset();
    tw::Hotkeys::reset();
    tw::BluetoothAccess::reset();
    tw::AudioProcessMonitor::reset();
    tw::Settings::install(nullptr);
    tw::Log::reset();
    return status;
}
