#pragma once

#include "Core/Audio/AudioProcessMonitor.h"
#include "Core/Log.h"
#include "Core/MediaKeys/MediaKeyTap.h"
#include "Core/MediaKeys/Players.h"
#include "Platform/Sim/SimSystemLog.h"
#include "Platform/Sim/World.h"
#include "tests/support/SettingsRig.h"

#include <memory>
#include <string>
#include <vector>

namespace tw::test {

inline const std::string kMusic = "com.apple.Music";
inline const std::string kSpotify = "com.spotify.client";
inline const std::string kBrowser = "com.example.browser";
inline const std::string kTellMusic = "tell application id \"com.apple.Music\" to ";
inline const std::string kTellSpotify = "tell application id \"com.spotify.client\" to ";

// A simulated Mac with Music and Spotify installed (not running), the settings, a started process monitor,
// a log that tests read, and the players installed over the World. `make()` builds the media-key tap.
struct MediaKeyRig {
    using State = MediaKeyTap::State;
    using Key = sim::SimEventTaps::MediaKey;

    sim::World world;
    sim::VirtualClock& clock = world.clock();
    sim::SimEventTaps& keys = world.eventTaps;
    sim::SimPlayers& players = world.players;
    sim::SimSystemLog systemLog;
    SettingsRig prefs{clock};
    Settings& settings = prefs.settings;
    AudioProcessMonitor monitor{world.audio, world.workspace, world.processTable, world.dispatch};
    std::unique_ptr<MediaKeyTap> tap;
    int changes = 0;
    int idlePlays = 0;

    MediaKeyRig() {
        Log::install(systemLog, prefs.bundle, clock, std::nullopt);
        Players::install(world.workspace, world.players, clock);
        world.workspace.install({kMusic, "Music", "/System/Applications/Music.app", std::nullopt});
        world.workspace.install({kSpotify, "Spotify", "/Applications/Spotify.app", std::nullopt});
        world.workspace.install({kBrowser, "Browser", "/Applications/Browser.app", std::nullopt});
        monitor.start();
    }
    ~MediaKeyRig() {
        tap.reset();
        Players::reset();
        Log::reset();
    }

    // Media keys on and the agent trusted, unless the test says otherwise.
    MediaKeyTap& make(bool enabled = true, bool trusted = true) {
        settings.setMediaKeysEnabled(enabled);
        world.accessibility.setTrusted(trusted);
        tap = std::make_unique<MediaKeyTap>(world.eventTaps, world.accessibility, world.workspace,
                                            world.power, prefs.local, settings, monitor, clock);
        tap->onChange = [this] { ++changes; };
        tap->onIdlePlay = [this] { ++idlePlays; };
        tap->start();
        return *tap;
    }

    // Launches the app and makes it play (or stop); the monitor sees it after its coalescing delay.
    ProcessID launch(const std::string& id) { return world.launchApp(id); }
    void setPlaying(const std::string& id, bool playing) {
        for (const auto& app : world.workspace.runningApplications(id))
            world.setPlaying(app.pid, playing);
        clock.advance(0.5);
    }

    // A key press and release, each delivered now.
    void tapKey(Key key) {
        keys.keyDown(key);
        keys.keyUp(key);
        clock.runDue();
    }

    // The health check's timer intervals (the monitor's poll excluded).
    std::vector<double> healthTimers() const {
        std::vector<double> out;
        for (const auto& t : clock.activeTimers())
            if (t.interval == MediaKeyTap::accessibilityCheckInterval ||
                t.interval == MediaKeyTap::runningCheckInterval)
                out.push_back(t.interval);
        return out;
    }
    std::vector<std::string> logLines() const { return systemLog.messages(); }
    long logCount(const std::string& line) const {
        auto lines = logLines();
        return std::count(lines.begin(), lines.end(), line);
    }
    std::vector<std::string> statements() const { return players.sources(); }
};

} // namespace tw::test
