#pragma once

#include "SettingsApp/HeadphonesPane.h"
#include "SettingsRig.h"

#include <QCoreApplication>
#include <memory>
#include <string>

namespace tw::test {

// The default scenario's two headphones, as the agent publishes them.
inline const std::string kBuds = "4c-87-5d-1a-22-e0";
inline const std::string kArc = "ac-80-0a-6b-41-9f";

// The settings program's rig with the agent's status written as the agent writes it, and the Headphones
// pane (built on demand, so that a test can prepare the store first).
struct HeadphonesRig : SettingsAppRig {
    std::unique_ptr<HeadphonesPane> pane;

    ~HeadphonesRig() {
        pane.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    HeadphonesPane& build() {
        link.reload();
        pane = std::make_unique<HeadphonesPane>(link);
        pane->resize(580, 700);
        clearCommands();
        return *pane;
    }

    // The "devices" value exactly as given, readable or not.
    void storeDevices(const std::string& json) {
        store.set("devices", PlistValue(PlistData(json.begin(), json.end())));
    }
    std::string storedDevices() const {
        auto value = store.object("devices");
        const PlistData* data = value ? value->asData() : nullptr;
        return data ? std::string(data->begin(), data->end()) : std::string("<none>");
    }

    void access(const std::string& value) { store.set("agent.bluetoothAccess", PlistValue(value)); }
    // The agent's paired list of the default scenario, neither connected.
    void pairedDefault() {
        store.set("agent.paired",
                  PlistValue(PlistArray{
                      PlistDictionary{{"address", kBuds}, {"name", "Pebble Buds"}, {"connected", false}},
                      PlistDictionary{{"address", kArc}, {"name", "Arc Over-Ear"}, {"connected", false}}}));
    }
    void phases(PlistDictionary byAddress) { store.set("agent.bluetooth", PlistValue(std::move(byAddress))); }
    void battery(const std::string& address, std::int64_t left, std::int64_t right, std::int64_t caseLevel,
                 std::int64_t single) {
        store.set("agent.battery",
                  PlistValue(PlistDictionary{{address, PlistArray{left, right, caseLevel, single}}}));
    }
    // The agent announces its new status; the link re-reads at once.
    void publish() {
        postStatus();
        clock.advance(0);
    }

    // The default scenario as the agent publishes it for a user who has allowed Bluetooth.
    void defaultScenario() {
        access("allowed");
        pairedDefault();
    }
    // The default scenario with both headphones saved, and the pane built and shown.
    HeadphonesPane& showBothSaved() {
        defaultScenario();
        settings.addDevice(kBuds, "Pebble Buds");
        settings.addDevice(kArc, "Arc Over-Ear");
        HeadphonesPane& shown = build();
        shown.show();
        return shown;
    }
};

} // namespace tw::test
