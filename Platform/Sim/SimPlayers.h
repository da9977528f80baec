#pragma once

#include "Platform/Dispatch.h"
#include "Platform/Scripting.h"
#include "Platform/Sim/SimWorkspace.h"

#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tw::sim {

class VirtualClock;

// The simulated Mac's scriptable players, Music and Spotify, and the script runner that drives them.
// It runs only statements of the form `tell application id "<id>" to <command>` and answers them as the
// player would: each statement takes time on the thread that runs it, a player that does not run is
// launched first (as a real tell does), a player answers only the commands it knows, and automation can
// be refused. What a command does happens on the main queue when the call ends. Every statement is
// recorded. Hooks run on the main queue.
class SimPlayers : public Scripting {
public:
    enum class State { stopped, playing, paused, fastForwarding, rewinding };
    static constexpr double trackSeconds = 240;
    // How far winding moves per second.
    static constexpr double windRate = 4;
    static constexpr double launchSeconds = 1.5;

    struct Status {
        bool running = false;
        State state = State::stopped;
        int track = 1;
        double position = 0; // seconds into the track, now
    };

    // One statement as it was run.
    struct Statement {
        double time;                      // when it started
        std::string source;               // the whole text
        std::optional<std::string> error; // the error message, none when it succeeded
    };

    // Installed apps are read from `workspace` on the thread that runs a script: install them before any
    // script runs.
    SimPlayers(Dispatch& dispatch, const SimWorkspace& workspace);

    // Scripting
    std::unique_ptr<Script> make(const std::string& source) override;

    // --- Steering face ---
    // The app was launched or quit (the World calls this); quitting forgets the playback state.
    void setRunning(const std::string& bundleID, bool running);
    void setState(const std::string& bundleID, State state);
    void setTrack(const std::string& bundleID, int track, double position = 0);
    // Every statement to this player takes this long to answer.
    void setSlowness(const std::string& bundleID, double seconds);
    // The user refused (or allowed again) the agent to automate this player.
    void refuseAutomation(const std::string& bundleID, bool refuse = true);
    // The next statement to this player fails with this error dictionary.
    void failNext(const std::string& bundleID, PlistDictionary error);
    // A statement to a player that does not run starts it; the World adds the running app.
    void setLauncher(std::function<void(const std::string& bundleID)> launcher) {
        launcher_ = std::move(launcher);
    }
    // The player starts or stops making sound; the World makes its process play.
    void setPlayingHook(std::function<void(const std::string& bundleID, bool playing)> hook) {
        playingHook_ = std::move(hook);
    }

    // --- Record face ---
    std::vector<Statement> statements() const;
    std::vector<std::string> sources() const;
    void clearStatements();
    Status status(const std::string& bundleID) const;
    static bool isPlayer(const std::string& bundleID);
    static const char* stateName(State state);
    static std::optional<State> stateNamed(const std::string& name);

private:
    class SimScript;
    struct Player {
        std::string name;
        bool running = false;
        State state = State::stopped;
        int track = 1;
        double positionAt = 0; // position at `since`
        double since = 0;
        double slowness = 0;
        bool refused = false;
        std::deque<PlistDictionary> failures;
    };

    std::optional<PlistDictionary> execute(const std::string& source);
    std::optional<PlistDictionary> run(Player& player, const std::string& bundleID,
                                       const std::string& command, std::unique_lock<std::mutex>& lock);
    // On the main queue: what the command does to the player.
    void apply(const std::string& bundleID, const std::string& command, std::optional<double> seekBy);
    // True when the player started or stopped making sound.
    bool setStateLocked(Player& player, State state);
    double positionLocked(const Player& player) const;
    void block(double seconds, std::unique_lock<std::mutex>& lock);
    void toMain(std::function<void()> work);

    Dispatch& dispatch_;
    const SimWorkspace& workspace_;
    VirtualClock* clock_;
    std::thread::id mainThread_;
    mutable std::mutex mutex_;
    std::map<std::string, Player> players_;
    std::vector<Statement> statements_;
    std::function<void(const std::string&)> launcher_;
    std::function<void(const std::string&, bool)> playingHook_;
    LifetimeToken token_;
};

} // namespace tw::sim
