#include "App/AppDelegate.h"
#include "App/SettingsLauncher.h"
#include "Core/Audio/AudioProcessMonitor.h"
#include "Core/Bluetooth/BluetoothAccess.h"
#include "Core/FileLog.h"
#include "Core/Hotkeys.h"
#include "Core/Log.h"
#include "Core/MediaKeys/Players.h"
#include "Platform/Host/FontConfigWarmUp.h"
#include "Platform/Host/HostFileManager.h"
#include "Platform/Host/HostPlatform.h"
#include "Platform/Host/HostProcessLauncher.h"
#include "Platform/Host/HostUnicodeText.h"
#include "Platform/Host/HostWorkspace.h"
#include "Platform/Host/LazyNetwork.h"
#include "Platform/Host/QuitOnSignals.h"
#include "Platform/Host/Widgets/QtDialogs.h"
#include "Platform/Host/WorldBusFace.h"
#include "Platform/Host/WorldFacilitiesFace.h"
#include "Platform/OwnProgramsWorkspace.h"
#include "Platform/SilentDistributedNotificationCenter.h"
#include "Platform/Sim/World.h"
#include "Services/Diagnose.h"
#include "Services/Machine.h"
#include "Shared/Settings.h"
#include "Shared/Shared.h"
#include "SimDesktop/BenchProbe.h"
#include "SimDesktop/MenuBarStrip.h"
#include "SimDesktop/SystemSettingsWindow.h"
#include "Verdel/Appearance.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDir>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace {

bool asksForDiagnosis(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::string_view(argv[i]) == "--diagnose")
            return true;
    return false;
}

// The simulated Mac the agent runs on: the scenario named by TW_WORLD, else the bundle's default. None
// when it loaded, else why not.
std::optional<std::string> loadScenario(tw::sim::World& world, const tw::Bundle& bundle) {
    try {
        world.loadScenario(bundle.resourcesPath());
        return std::nullopt;
    } catch (const std::exception& e) {
        return std::string("simulated mac could not load its scenario: ") + e.what();
    }
}

// "--diagnose": the diagnosis text on standard output and nothing else. No window, no bus name, no log
// and no observer: the settings are only read, through a center that talks to no other program, and
// problems go to standard error.
int diagnose(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    auto toStandardError = [](const std::string& line) { std::cerr << line << '\n'; };
    tw::host::HostPlatform platform(tw::Shared::domain, toStandardError);
    tw::SilentDistributedNotificationCenter distributed;
    tw::Settings settings(platform.store(), platform.local(), distributed, platform.bundle(),
                          toStandardError);

    tw::sim::World world(platform.dispatch());
    if (auto failure = loadScenario(world, platform.bundle()))
        toStandardError(*failure);
    tw::AudioProcessMonitor monitor(world.audio, world.workspace, world.processTable, platform.dispatch());
    std::cout << tw::Diagnose::text({world.audio, platform.bundle(), world.processInfo, settings,
                                     world.registry, platform.dispatch(), world.accessibility},
                                    monitor)
              << std::flush;
    return 0;
}

// The agent on the simulated Mac, once it holds its bus name, until it is asked to quit.
int runOnSimulatedMac(tw::host::HostPlatform& platform, tw::host::FontConfigWarmUp& fontConfig) {
    auto& dispatch = platform.dispatch();
    auto& settings = tw::Settings::shared();
    tw::sim::World world(dispatch);
    if (auto failure = loadScenario(world, platform.bundle()))
        tw::Log::error(*failure);
    // A person or a program test steers the simulated Mac with tonwell-world.
    tw::host::WorldBusFace worldFace(QDBusConnection::sessionBus(), [&world](const std::string& json) {
        try {
            world.step(nlohmann::json::parse(json));
            return std::string();
        } catch (const std::exception& e) {
            return std::string(e.what());
        }
    });
    worldFace.setObserver([&world] { return world.observation().dump(); });
    // The settings program reads the same simulated Mac.
    tw::host::WorldFacilitiesFace facilitiesFace(QDBusConnection::sessionBus(), world);

    auto& monitor = tw::AudioProcessMonitor::install(std::make_unique<tw::AudioProcessMonitor>(
        world.audio, world.workspace, world.processTable, dispatch));
    tw::BluetoothAccess::install(
        std::make_unique<tw::BluetoothAccess>(world.bluetooth, dispatch, platform.local()));
    const tw::host::HostUnicodeText unicodeText;
    tw::Hotkeys::install(
        std::make_unique<tw::Hotkeys>(world.hotKeys, world.textInput, unicodeText, dispatch));
    tw::Players::install(world.workspace, world.players, dispatch);

    // Our own programs are real processes on this machine; every other app is the simulated Mac's.
    tw::host::HostWorkspace hostWorkspace(dispatch, {tw::SettingsLauncher::bundleIdentifier});
    tw::OwnProgramsWorkspace workspace(hostWorkspace, world.workspace,
                                       {tw::SettingsLauncher::bundleIdentifier},
                                       platform.bundle().bundlePath());
    // The agent's own bundle and the files it saves are on this machine's disk.
    tw::host::HostFileManager files;
    tw::host::HostProcessLauncher launcher;
    tw::host::QtDialogs dialogs([] { return tw::isDark(tw::Appearance::shared().name()); });
    // Updates, problem reports and their archives load their libraries when first used.
    tw::host::NetworkModuleLoader network(platform.bundle().bundlePath() / "Contents" / "Frameworks" /
                                          tw::host::NetworkModuleLoader::fileName);
    tw::host::LazySoftwareUpdates softwareUpdates(network, dispatch, dialogs,
                                                  [](const std::string& line) { tw::Log::error(line); });
    tw::host::LazyFolderArchiver archiver(network);
    tw::host::LazyHttpClient http(network, dispatch);
    // The menu bar the status items stand in, along the top of the primary screen.
    tw::sim::MenuBarStrip strip(tw::sim::MenuBarStrip::defaultPlacesFile());
    // System Settings' window, shown when an address opens it; the agent's own bundle is what it takes.
    world.systemSettings.setAgentBundle(platform.bundle().bundlePath());
    tw::sim::SystemSettingsWindow systemSettings(world.systemSettings);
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
                        .workspace = workspace,
                        .loginItem = world.loginItem,
                        .textInput = world.textInput,
                        .unicodeText = unicodeText,
                        .statusBar = strip,
                        .dialogs = dialogs,
                        .processInfo = world.processInfo,
                        .files = files,
                        .launcher = launcher,
                        .softwareUpdates = softwareUpdates,
                        .archiver = archiver,
                        .http = http,
                        .systemLog = platform.systemLog(),
                        .osVersion = world.osVersion};
    int status = 0;
    {
        tw::AppDelegate delegate(machine, monitor);
        platform.onReopen([&delegate] { delegate.applicationShouldHandleReopen(); });
        worldFace.setFootprintReader([&delegate, &world] {
            tw::Footprint all = delegate.footprint();
            all.merge(world.footprint());
            return std::optional(nlohmann::json(all).dump());
        });
        // Launching registers the kit's fonts.
        fontConfig.wait();
        delegate.applicationDidFinishLaunching();
        status = QCoreApplication::exec();
        platform.onReopen({});
        worldFace.setFootprintReader({});
    }
    // Work still queued reads the simulated Mac and the platform built above: it ends here, before any of
    // them goes. Only the log's queue lives on, for the lines written until the log goes. The main queue
    // ends after the serial queues, whose last items may post to it: what it drops may hold a tap, which
    // stops itself on the simulated Mac.
    dispatch.stopQueues({tw::FileLog::queueLabel});
    dispatch.endMainQueue();
    tw::Players::reset();
    tw::Hotkeys::reset();
    tw::BluetoothAccess::reset();
    tw::AudioProcessMonitor::reset();
    return status;
}

// The agent: one per user. A second start hands over to the running copy, which reopens, and ends
// without showing anything.
int runAgent(int argc, char** argv) {
    QApplication app(argc, argv);
    // Alongside the bus and the simulated Mac's start; not alongside the Qt application's, whose loading
    // of libraries it would only slow down.
    tw::host::FontConfigWarmUp fontConfig;
    // An agent: no window, no taskbar entry, and closing a panel never ends it.
    app.setQuitOnLastWindowClosed(false);
    // Before the bus name is taken: whoever sees it may ask the program to end.
    tw::host::QuitOnSignals quitOnSignals;

    tw::host::HostPlatform platform(tw::Shared::domain,
                                    [](const std::string& line) { tw::Log::error(line); });
    tw::Log::install(platform.systemLog(), platform.bundle(), platform.dispatch(),
                     std::filesystem::path(QDir::homePath().toStdString()));
    int status = 0;
    if (!platform.claimName()) {
        if (auto failure = platform.reopenOwner()) {
            tw::Log::error("the running copy could not be asked to reopen: " + *failure);
            status = 1;
        }
    } else {
        platform.start();
        tw::Settings::install(std::make_unique<tw::Settings>(platform.store(), platform.local(),
                                                             platform.distributed(), platform.bundle(),
                                                             platform.errors()));
        status = runOnSimulatedMac(platform, fontConfig);
        tw::Settings::install(nullptr);
    }
    tw::Log::reset();
    return status;
}

} // namespace

int main(int argc, char** argv) {
    if (asksForDiagnosis(argc, argv))
        return diagnose(argc, argv);
    return runAgent(argc, argv);
}
