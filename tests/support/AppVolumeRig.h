/*
 * Test rig that wires a simulated Mac's audio hardware, workspace and process table to a real
 * AppVolumeController on a virtual clock. The constructor installs the log, adds built-in speakers
 * as the default output and runs the work that queues; make() then builds the controller, counts
 * its change callbacks in `changes` and starts the monitor before the controller. The helpers
 * install or launch apps, save per-app volumes into the settings, add Bluetooth headphones and
 * read levels, taps, log lines and recorded hardware calls. taps() dereferences `controller`, so
 * it needs make() first.
 */
#pragma once

#include "Core/AppVolume/AppVolumeController.h"
#include "Core/Audio/AudioProcessMonitor.h"
#include "Core/Log.h"
#include "Platform/Sim/SimSystemLog.h"
#include "Platform/Sim/World.h"
#include "Shared/Settings.h"
#include "tests/support/SettingsRig.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tw::test {

// A simulated Mac playing through its built-in speakers, the agent's log and settings, the audio
// process monitor and, after `make()`, a started volume controller. On teardown the controller goes
// first and no tap object may outlive it.
struct AppVolumeRig {
    using Mode = ProcessTap::Mode;
    using Kind = AppVolumeController::Problem::Kind;

    sim::World world;
    sim::VirtualClock& clock = world.clock();
    sim::SimAudioHardware& audio = world.audio;
    sim::SimSystemLog systemLog;
    SettingsRig prefs{clock};
    Settings& settings = prefs.settings;
    AudioProcessMonitor monitor{audio, world.workspace, world.processTable, world.dispatch};
    std::unique_ptr<AppVolumeController> controller;
    // Stays 0 until the constructor adds the speaker device.
    AudioObjectID speakers = 0;
    // Counts onChange callbacks; only counted once make() has run.
    int changes = 0;

    AppVolumeRig() {
        Log::install(systemLog, prefs.bundle, clock, std::nullopt);
        speakers =
            audio.addDevice({"BuiltInSpeakerDevice", "MacBook Pro Speakers", AudioTransport::builtIn, 0, 1});
        audio.setDefaultOutput(speakers);
        // Runs the queued work now, so the default-output change has taken effect before any test
        // acts.
        clock.runDue();
    }
    ~AppVolumeRig() {
        controller.reset();
        // Lets the tap teardown queued by the controller's destruction run before checking that no
        // tap object is left.
        clock.advance(5);
        EXPECT_FALSE(audio.hasLiveTapObjects()) << "a tap object outlived the controller";
        for (const auto& call : audio.calls()) {
            // Every call kind ordered at or after createTap counts as tap work, so each such call
            // must have run on the tap queue.
            if (call.kind >= sim::SimAudioHardware::Call::Kind::createTap) {
                EXPECT_EQ(call.queue, "tonwell.taps") << "a tap was made or taken down off the tap queue";
            }
        }
        Log::reset();
    }

    AppVolumeController& make() {
        controller = std::make_unique<AppVolumeController>(audio, world.dispatch, monitor, world.workspace,
                                                           settings, prefs.bundle, world.unicodeText);
        controller->onChange = [this] { ++changes; };
        monitor.start();
        controller->start();
        return *controller;
    }

    // An installed app, "/Applications/<name>.app".
    void install(const std::string& id, const std::string& name) {
        world.workspace.install({id, name, "/Applications/" + name + ".app", std::nullopt});
    }
    void save(const std::string& id, float gain, bool muted = false) {
        // Read-modify-write of the whole map: saving an id that is already there replaces its gain
        // and mute.
        auto volumes = settings.appVolumes();
        volumes[id] = {gain, muted};
        settings.setAppVolumes(volumes);
    }
    // An app that runs and plays (or only has an audio client, silent).
    ProcessID playing(const std::string& id, bool plays = true) {
        ProcessID pid = world.launchApp(id);
        world.setPlaying(pid, plays);
        return pid;
    }
    void advance(double seconds) { clock.advance(seconds); }

    AudioObjectID addHeadphones(const std::string& uid = "aa-bb-cc-dd-ee-01:output") {
        return audio.addDevice({uid, "Pebble Buds", AudioTransport::bluetooth, 0, 1});
    }
    double level(AudioObjectID device) const { return audio.outputLevel(device); }
    double speakerLevel() const { return level(speakers); }
    std::map<std::string, std::string> taps() const { return controller->activeTaps(); }
    sim::SimQueue& tapQueue() { return clock.simQueue("tonwell.taps"); }
    std::vector<std::string> logLines() const { return systemLog.messages(); }
    bool logged(const std::string& line) const {
        auto lines = logLines();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    // Aggregate devices made so far.
    std::size_t aggregatesMade() const {
        auto calls = audio.calls();
        return std::size_t(std::count_if(calls.begin(), calls.end(), [](const auto& c) {
            // Only successful creations (status 0) count; failed attempts are left out.
            return c.kind == sim::SimAudioHardware::Call::Kind::createAggregate && c.status == 0;
        }));
    }
};

} // namespace tw::test
