#pragma once

#include "Core/Audio/AudioProcessMonitor.h"
#include "Core/Bluetooth/BluetoothAccess.h"
#include "Core/Hotkeys.h"
#include "Core/Log.h"
#include "Core/MediaKeys/Players.h"
#include "Platform/Host/Network/ZipFolderArchiver.h"
#include "Platform/Sim/MemoryStore.h"
#include "Platform/Sim/RecordingNotificationCenter.h"
#include "Platform/Sim/SimBundle.h"
#include "Platform/Sim/SimDialogs.h"
#include "Platform/Sim/SimDistributedBus.h"
#include "Platform/Sim/SimFolderArchiver.h"
#include "Platform/Sim/SimHttp.h"
#include "Platform/Sim/SimSystemLog.h"
#include "Platform/Sim/World.h"
#include "Services/Machine.h"
#include "Services/Services.h"
#include "Shared/Settings.h"
#include "SimDesktop/MenuBarStrip.h"
#include "tests/support/SettingsRig.h"

#include <memory>

namespace tw::test {

// The agent's services over a fresh simulated Mac on a virtual clock: the settings (installed as the
// shared ones), a log that tests read, the players, a process monitor, and `services` made but not
// started. Tests add devices through `settings` and act on `world`.
struct AgentRig {
    sim::World world;
    sim::VirtualClock& clock = world.clock();
    sim::SimSystemLog systemLog;
    sim::SimBundle bundle;
    sim::MemoryStore store;
    sim::RecordingNotificationCenter local;
    sim::SimDistributedBus bus;
    // The user at the agent's dialogs: tests queue answers and read what was shown.
    sim::SimDialogs dialogs;
    // Archives written for real (the files are real), failing when told; the network, scripted.
    host::ZipFolderArchiver zipWriter;
    sim::SimFolderArchiver archiver{zipWriter};
    sim::SimHttp http{world.dispatch};
    std::unique_ptr<DistributedNotificationCenter> distributed = bus.endpoint(clock);
    Settings& settings;
    AudioProcessMonitor monitor{world.audio, world.workspace, world.processTable, world.dispatch};
    // The menu bar, remembering its order for the rig's life only.
    sim::MenuBarStrip strip;
    Machine machine{world.dispatch,
                    local,
                    *distributed,
                    settings,
                    bundle,
                    world.bluetooth,
                    world.power,
                    world.registry,
                    world.tools,
                    world.audio,
                    world.eventTaps,
                    world.accessibility,
                    world.workspace,
                    world.loginItem,
                    world.textInput,
                    world.unicodeText,
                    strip,
                    dialogs,
                    world.processInfo,
                    world.files,
                    world.launcher,
                    world.softwareUpdates,
                    archiver,
                    http,
                    systemLog,
                    world.osVersion};
    std::unique_ptr<Services> services;

    // The settings live in `settingsStore` when one is given (a benchmark's real file), else in `store`.
    explicit AgentRig(Store* settingsStore = nullptr)
        : settings(
              installSharedSettings(settingsStore ? *settingsStore : store, local, *distributed, bundle)) {
        Log::install(systemLog, bundle, clock, std::nullopt);
        Players::install(world.workspace, world.players, clock);
        BluetoothAccess::install(std::make_unique<BluetoothAccess>(world.bluetooth, clock, local));
        Hotkeys::install(std::make_unique<Hotkeys>(world.hotKeys, world.textInput, world.unicodeText, clock));
        services = std::make_unique<Services>(machine, monitor);
    }
    ~AgentRig() {
        services.reset();
        // The volume taps the services leave are taken down on the tap queue, while the Mac still exists.
        clock.advance(5);
        BluetoothAccess::reset();
        Hotkeys::reset();
        Players::reset();
        Log::reset();
        Settings::install(nullptr);
    }
    AgentRig(const AgentRig&) = delete;
    AgentRig& operator=(const AgentRig&) = delete;

    Services& s() { return *services; }
};

} // namespace tw::test
