#pragma once

#include "App/AppDelegate.h"
#include "Core/Footprint.h"
#include "Shared/Shared.h"
#include "Verdel/VDKitFonts.h"
#include "tests/support/AgentRig.h"

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace tw::test {

// A day of the agent's life on the simulated Mac, in virtual time. Every hour follows one script of
// things a user and the system do every few minutes: two headphones connect from a click and on their
// own, drop and come back, their batteries drain; apps start playing, stop and quit (and come back with
// new processes); a call records; app volumes, pinning and shortcuts change; the settings program sends
// commands; the machine sleeps and wakes. The hour is the script's period, so whatever the agent keeps
// after the first hour stays within what it kept during it unless something grows.
class SimulatedDay {
public:
    static constexpr const char* buds = "4C:87:5D:1A:22:E0";
    static constexpr const char* arc = "AC:80:0A:6B:41:9F";

    // Builds the delegate over the rig and launches it.
    explicit SimulatedDay(AgentRig& rig) : rig_(rig) {
        rig.world.load(nlohmann::json::parse(scenario));
        rig.world.bluetooth.setAuthorization(BluetoothAuthorization::allowedAlways);
        rig.settings.setOnboardingDone(true);
        rig.settings.setPinInput(true);
        saveDevices(false);
        // The rig's bundle is only described: the kit's fonts come from the source tree, or the delegate
        // would log each as missing.
        VDKitFonts::registerFonts(TW_SOURCE_DIR "/Resources");
        delegate_ = std::make_unique<AppDelegate>(rig.machine, rig.monitor);
        delegate_->applicationDidFinishLaunching();
        rig.clock.advance(1.0);
    }
    ~SimulatedDay() { delegate_.reset(); }
    SimulatedDay(const SimulatedDay&) = delete;
    SimulatedDay& operator=(const SimulatedDay&) = delete;

    AppDelegate& delegate() { return *delegate_; }

    // The first error lines the agent logged.
    std::vector<std::string> errors;
    static constexpr std::size_t maxErrors = 20;

    // Acts out minute `minute` of the day (from 0) and lets a virtual minute pass.
    void runMinute(int minute) {
        act(minute % 60);
        rig_.clock.advance(60.0);
        for (const auto& entry : rig_.systemLog.entries())
            if (entry.level == SystemLog::Level::error && errors.size() < maxErrors)
                errors.push_back(entry.message);
        // What the rig itself records for tests would grow all day; the agent's own state is what counts.
        rig_.systemLog.clear();
        rig_.local.clearPosted();
        rig_.bus.clearSent();
    }

    // Everything the agent keeps that could grow, by name.
    Footprint footprint() {
        Footprint out = delegate_->footprint();
        out.merge(rig_.world.footprint());
        out["mac.localObservers"] = rig_.local.observerCount();
        out["dispatch.pending"] = rig_.clock.pendingMainItems();
        out["dispatch.timers"] = rig_.clock.activeTimers().size();
        return out;
    }

private:
    // The Mac: built-in microphone and speakers, the two headphones, the apps that play.
    static constexpr const char* scenario = R"({
      "audioDevices": [
        { "uid": "BuiltInMicrophoneDevice", "name": "MacBook Pro Microphone", "transport": "bltn",
          "inputStreams": 1, "outputStreams": 0, "sampleRate": 48000 },
        { "uid": "BuiltInSpeakerDevice", "name": "MacBook Pro Speakers", "transport": "bltn",
          "inputStreams": 0, "outputStreams": 1, "sampleRate": 48000 }
      ],
      "defaults": { "input": "BuiltInMicrophoneDevice", "output": "BuiltInSpeakerDevice",
                    "systemOutput": "BuiltInSpeakerDevice" },
      "headphones": [
        { "address": "4C:87:5D:1A:22:E0", "name": "Pebble Buds", "kind": "earbuds",
          "audio": { "transport": "blue", "microphone": true, "delay": 0.8, "takesDefault": true } },
        { "address": "AC:80:0A:6B:41:9F", "name": "Arc Over-Ear", "kind": "overEar",
          "audio": { "transport": "blue", "microphone": true, "delay": 1.5, "takesDefault": true } }
      ],
      "apps": [
        { "bundleID": "com.apple.finder", "name": "Finder", "path": "/System/Library/CoreServices/Finder.app",
          "running": true },
        { "bundleID": "com.apple.Music", "name": "Music", "path": "/System/Applications/Music.app" },
        { "bundleID": "com.spotify.client", "name": "Spotify", "path": "/Applications/Spotify.app" },
        { "bundleID": "us.zoom.xos", "name": "zoom.us", "path": "/Applications/zoom.us.app" },
        { "bundleID": "com.fernway.browser", "name": "Fernway", "path": "/Applications/Fernway.app",
          "running": true,
          "helpers": [ { "bundleID": "com.fernway.browser.helper", "name": "Fernway Helper" } ] }
      ]
    })";

    void step(const nlohmann::json& what) { rig_.world.step(what); }

    void saveDevices(bool hotkey) {
        DeviceSetting first;
        first.address = buds;
        first.name = "Pebble Buds";
        first.connectOnWake = true;
        if (hotkey)
            first.hotkey = HotkeyCombo{40, 0x300};
        DeviceSetting second;
        second.address = arc;
        second.name = "Arc Over-Ear";
        second.icon = "headphonesOverEar";
        second.disconnectOnSleep = true;
        rig_.settings.setDevices({first, second});
    }

    void command(const std::string& word) {
        if (!peer_)
            peer_ = rig_.bus.endpoint(rig_.clock);
        peer_->post({Shared::commandName, word, {}});
    }

    // One minute of the hour's script; every connect has its drop within the hour.
    void act(int minute) {
        Services& s = delegate_->services();
        const int battery = 100 - minute;
        switch (minute) {
        case 0: // a click on the menu-bar item
            s.bluetooth.toggle(buds);
            break;
        case 2:
            step({{"play", "com.apple.Music"}});
            break;
        case 3:
            s.volume.toggleMute("com.apple.Music");
            break;
        case 5:
            step({{"connect", arc}});
            break;
        case 10:
            command("publish");
            break;
        case 11:
            s.volume.toggleMute("com.apple.Music");
            break;
        case 12:
            step({{"stop", "com.apple.Music"}});
            break;
        case 14:
            step({{"quit", "com.apple.Music"}});
            break;
        case 15:
            step({{"play", "com.spotify.client"}});
            break;
        case 16:
            s.volume.setGain("com.spotify.client", 0.5f);
            break;
        case 17: // back to unchanged: a gain tap's IO cycles are slow to simulate, one minute is enough
            s.volume.setGain("com.spotify.client", 1.0f);
            break;
        case 18:
            rig_.settings.setPinInput(false);
            break;
        case 20:
            rig_.settings.setPinInput(true);
            break;
        case 25:
            step({{"drop", arc}});
            break;
        case 27:
            step({{"stop", "com.spotify.client"}});
            break;
        case 29:
            step({{"quit", "com.spotify.client"}});
            break;
        case 30: // the settings program toggles it back off
            command(std::string("toggle:") + buds);
            break;
        case 33:
            step({{"play", "com.fernway.browser.helper"}});
            break;
        case 35:
            saveDevices(true);
            break;
        case 36:
            rig_.world.hotKeys.press(40, 0x300);
            break;
        case 38:
            step({{"stop", "com.fernway.browser.helper"}});
            break;
        case 40:
            rig_.world.hotKeys.press(40, 0x300);
            step({{"connect", arc}});
            break;
        case 42: // a call
            step({{"record", "us.zoom.xos"}});
            step({{"play", "us.zoom.xos"}});
            break;
        case 47:
            step({nlohmann::json{{"stopRecording", "us.zoom.xos"}}, nlohmann::json{{"stop", "us.zoom.xos"}}});
            break;
        case 48:
            step({{"quit", "us.zoom.xos"}});
            break;
        case 50:
            saveDevices(false);
            break;
        case 52: // the lid closes: Arc drops for sleep; Buds come back on wake
            step({{"sleep", true}});
            break;
        case 57:
            step({{"wake", true}});
            break;
        case 59: // whatever wake brought back goes, so that the next hour starts as this one did
            if (auto phase = s.bluetooth.phase(buds);
                phase && phase->kind == BluetoothManager::Phase::Kind::connected)
                s.bluetooth.disconnect(buds);
            break;
        default:
            break;
        }
        if (minute % 5 == 1)
            step({{"battery", {{"address", buds}, {"left", battery}, {"right", battery - 3}, {"case", 60}}}});
        if (minute % 5 == 3)
            step({{"battery", {{"address", arc}, {"single", battery}}}});
    }

    AgentRig& rig_;
    std::unique_ptr<AppDelegate> delegate_;
    std::unique_ptr<DistributedNotificationCenter> peer_;
};

} // namespace tw::test
