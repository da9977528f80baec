#pragma once

#include "Shared/DeviceSetting.h"
#include "UI/PanelModel.h"
#include "tests/support/AgentRig.h"

#include <QCoreApplication>
#include <QEvent>
#include <memory>
#include <string>

namespace tw::test {

// The agent's services started on a simulated Mac and the panel's model. Headphones are paired and saved in
// one call.
struct PanelRig {
    // The Mac's audio devices: the built-in microphone and speakers, the speakers alone, or the whole
    // default scenario (with its paired headphones and apps).
    enum class Mac { builtIn, noMicrophone, defaultScenario };

    AgentRig agent;
    sim::World& world = agent.world;
    sim::VirtualClock& clock = agent.clock;
    Settings& settings = agent.settings;
    Services& s = agent.s();
    PanelModel model{s};

    explicit PanelRig(Mac mac = Mac::builtIn) {
        if (mac == Mac::defaultScenario) {
            world.loadFile(TW_SOURCE_DIR "/Resources/World/default.json");
        } else {
            if (mac == Mac::builtIn)
                world.audio.setDefaultInput(world.audio.addDevice(
                    {"BuiltInMicrophoneDevice", "MacBook Pro Microphone", AudioTransport::builtIn, 1, 0}));
            world.audio.setDefaultOutput(world.audio.addDevice(
                {"BuiltInSpeakerDevice", "MacBook Pro Speakers", AudioTransport::builtIn, 0, 2}));
        }
        agent.monitor.start();
        s.bluetooth.start();
        s.pinner.start();
        clock.advance(0.1);
    }

    // Pairs a quick headphone, unless the scenario paired it, and saves it.
    DeviceSetting save(const std::string& address, const std::string& name,
                       const std::string& icon = "headphones", bool connectOnly = false) {
        if (!world.bluetooth.deviceWithAddressString(address))
            world.bluetooth.pair(sim::SimBluetooth::quickHeadphone(address, name));
        DeviceSetting d;
        d.address = address;
        d.name = name;
        d.icon = icon;
        d.connectOnly = connectOnly;
        auto devices = settings.devices();
        devices.push_back(d);
        settings.setDevices(devices);
        return d;
    }
    void connect(const std::string& address) {
        s.bluetooth.toggle(address);
        clock.advance(3);
    }
    // Gives the headphone these battery values and reads them into the cache.
    void battery(const std::string& address, sim::World::Battery values) {
        world.setBattery(address, values);
        s.battery.refresh({{address, ""}});
        clock.advance(3);
    }
    // One redraw, and the layout that follows it.
    void step() {
        model.bump();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    }
};

} // namespace tw::test
