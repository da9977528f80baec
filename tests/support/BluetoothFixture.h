#pragma once

#include "Core/Bluetooth/BluetoothManager.h"
#include "Core/Log.h"
#include "Platform/Sim/SimBundle.h"
#include "Platform/Sim/SimSystemLog.h"
#include "Platform/Sim/World.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace tw::test {

inline const std::string kAddress = "AA:BB:CC:DD:EE:01";
inline const std::string kKey = "aa-bb-cc-dd-ee-01";

// Table cases build one rig per case.
// A simulated Mac, a log that tests read, and a manager over a saved-device list.
struct BluetoothRig {
    using Phase = BluetoothManager::Phase;

    sim::World world;
    sim::VirtualClock& clock = world.clock();
    sim::SimBluetooth& bluetooth = world.bluetooth;
    sim::SimPower& power = world.power;
    sim::SimSystemLog systemLog;
    sim::SimBundle bundle;
    std::vector<BluetoothManager::SavedDevice> saved;
    std::unique_ptr<BluetoothManager> manager;
    std::vector<std::string> events; // "connected <key> <reason>", "disconnected <key>"
    int changes = 0;

    BluetoothRig() { Log::install(systemLog, bundle, clock, std::nullopt); }
    ~BluetoothRig() {
        manager.reset();
        Log::reset();
    }

    BluetoothManager& make() {
        manager = std::make_unique<BluetoothManager>(bluetooth, power, clock, [this] { return saved; });
        manager->onChange = [this] { ++changes; };
        // Whoever is called back reads the phase at once: it must already say what happened.
        manager->onConnected = [this](const std::string& key, ConnectReason reason) {
            EXPECT_EQ(manager->phase(key), Phase::connected()) << "onConnected before the phase";
            events.push_back("connected " + key + " " + caseName(reason));
        };
        manager->onDisconnected = [this](const std::string& key) {
            EXPECT_EQ(manager->phase(key), Phase::disconnected()) << "onDisconnected before the phase";
            events.push_back("disconnected " + key);
        };
        return *manager;
    }

    using Flag = bool BluetoothManager::SavedDevice::*;
    // Pairs the headphone and saves it with the given option switched on.
    void saveHeadphone(sim::SimBluetooth::Headphone headphone, Flag flag = nullptr) {
        BluetoothManager::SavedDevice device;
        device.address = headphone.address;
        device.name = headphone.name;
        if (flag)
            device.*flag = true;
        saved.push_back(device);
        bluetooth.pair(std::move(headphone));
    }

    sim::SimQueue& btQueue() { return clock.simQueue("tonwell.bluetooth"); }
    std::optional<Phase> phaseOf(const std::string& address = kKey) const { return manager->phase(address); }
    std::vector<std::string> logLines() const { return systemLog.messages(); }
    std::size_t opens(const std::string& address = kKey) const {
        return bluetooth.callTimes("open", address).size();
    }
    std::size_t closes(const std::string& address = kKey) const {
        return bluetooth.callTimes("close", address).size();
    }
    void clearRecords() {
        events.clear();
        bluetooth.clearCalls();
        systemLog.clear();
    }
};

} // namespace tw::test
