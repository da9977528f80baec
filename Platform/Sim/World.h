#pragma once

#include "Platform/Sim/SimAccessibility.h"
#include "Platform/Sim/SimAudioHardware.h"
#include "Platform/Sim/SimBluetooth.h"
#include "Platform/Sim/SimEventTaps.h"
#include "Platform/Sim/SimFileManager.h"
#include "Platform/Sim/SimHotKeys.h"
#include "Platform/Sim/SimLoginItem.h"
#include "Platform/Sim/SimPlayers.h"
#include "Platform/Sim/SimPower.h"
#include "Platform/Sim/SimProcessInfo.h"
#include "Platform/Sim/SimProcessLauncher.h"
#include "Platform/Sim/SimProcessRunner.h"
#include "Platform/Sim/SimProcessTable.h"
#include "Platform/Sim/SimRegistry.h"
#include "Platform/Sim/SimSoftwareUpdates.h"
#include "Platform/Sim/SimSystemSettings.h"
#include "Platform/Sim/SimTextInputSources.h"
#include "Platform/Sim/SimUnicodeText.h"
#include "Platform/Sim/SimWindowServer.h"
#include "Platform/Sim/SimWorkspace.h"
#include "Platform/Sim/VirtualClock.h"

#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json_fwd.hpp>
#include <string>

namespace tw::sim {

// The simulated Mac: one member per facility, all on one dispatch. Tests build a World on its own
// virtual clock; the agent builds one on its main queue and loads a scenario into it.
class World {
public:
    // On a virtual clock of its own.
    World();
    // On the given dispatch (a VirtualClock of the test's, or the program's main queue).
    explicit World(Dispatch& dispatch);
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

private:
    World(std::unique_ptr<VirtualClock> own, Dispatch* dispatch);
    std::unique_ptr<VirtualClock> ownClock_;

public:
    Dispatch& dispatch;
    SimProcessTable processTable;
    SimWorkspace workspace;
    SimAudioHardware audio;
    // Paired devices; a headphone's audio devices come and go with its connection.
    SimBluetooth bluetooth;
    SimPower power;
    SimAccessibility accessibility;
    // The keyboard's media keys and the event taps that see them.
    SimEventTaps eventTaps;
    // Music and Spotify, driven by scripts; they play through their app's audio client.
    SimPlayers players;
    // The I/O Registry: a connected headphone publishes its battery values there unless told not to.
    SimRegistry registry;
    // External tools; "/usr/sbin/system_profiler" answers from the paired headphones.
    SimProcessRunner tools;

    static constexpr const char* systemProfilerPath = "/usr/sbin/system_profiler";
    // A run of the profiler takes this long unless told otherwise.
    static constexpr double systemProfilerSeconds = 2.0;
    static constexpr const char* batteryServiceClass = "AppleDeviceManagementHIDEventService";

    // A headphone's battery, percent per part; `inRegistry` false leaves it to the system profiler.
    struct Battery {
        std::optional<int> left;
        std::optional<int> right;
        std::optional<int> caseLevel;
        std::optional<int> single;
        bool inRegistry = true;
    };
    // Keyed by the paired headphone's address in any form. Safe from any thread.
    void setBattery(const std::string& address, Battery battery);
    void clearBattery(const std::string& address);
    // The agent's login item, as System Settings shows it.
    SimLoginItem loginItem;
    // System-wide hot keys, some of them held by other applications.
    SimHotKeys hotKeys;
    // The keyboard layouts; U.S. unless a test says otherwise.
    SimTextInputSources textInput;
    // Character data, case mapping and the user's collation ("en_US").
    SimUnicodeText unicodeText;
    // The system version.
    SimProcessInfo processInfo;
    // The disk, as paths of items, with the user's Trash.
    SimFileManager files;
    // Programs started to run on their own (recorded, not run).
    SimProcessLauncher launcher;
    // The version the simulated system reports.
    std::string osVersion = "15.5";
    // The software-update framework: its updaters start or fail as their bundle and the test say.
    SimSoftwareUpdates softwareUpdates;
    // The on-screen windows as the window server lists them.
    SimWindowServer windows;
    // System Settings: its window, the pane it shows and the switches in it.
    SimSystemSettings systemSettings;

    // The virtual clock the World runs on; throws when it runs on a real main queue.
    VirtualClock& clock();

    // --- Scenes that span several facilities ---
    // Starts an app: a running application, a kernel process under launchd. Name, location and icon
    // come from the installed app when there is one. Returns its pid.
    ProcessID launchApp(const std::string& bundleID, ActivationPolicy policy = ActivationPolicy::regular);
    // Quits every instance of the app with all processes started under it, and their audio clients.
    void quitApp(const std::string& bundleID);
    // Quits one running instance of an app with all processes started under it.
    void quitInstance(ProcessID app);
    // Starts an auxiliary process under `parent` (no running application of its own). Returns its pid.
    ProcessID startHelper(ProcessID parent, const std::string& bundleID, const std::string& name = {});
    // The process starts or stops playing / recording; its audio client appears on first use.
    void setPlaying(ProcessID pid, bool playing);
    void setRecording(ProcessID pid, bool recording);
    // How loud the process plays: the peak level of its tone (0.5 unless set).
    void setLevel(ProcessID pid, double level);
    // The process's audio client (made when missing), as the system creates one per client.
    AudioObjectID audioClient(ProcessID pid);
    // The first running process (app or helper) with this bundle identifier, or none.
    std::optional<ProcessID> pid(const std::string& bundleID) const;

    // --- Scenarios as data (format in README.md, "The simulated Mac") ---
    // Adds what the description holds to this World; throws std::runtime_error on a malformed one.
    void load(const nlohmann::json& description);
    void loadFile(const std::filesystem::path& path);
    // Loads "World/default.json" from the bundle's Resources folder.
    void loadDefault(const std::filesystem::path& resourcesPath);
    // Loads the scenario both programs run on: the file TW_WORLD names, else the bundle's default.
    void loadScenario(const std::filesystem::path& resourcesPath);
    // Acts out one step, or an array of them, now (format in README.md, "Steering a running agent"):
    // {"connect": address}, {"drop": address}, {"battery": {"address": …, "left": 80, …}}, {"play": id},
    // {"stop": id}, {"record": id}, {"stopRecording": id}, {"quit": id}, {"sleep": true}, {"wake": true},
    // {"mediaKey": "play"}, {"bluetoothPermission": "allowedAlways"}, {"accessibility": true},
    // {"systemSettings": {"open": address}}, {"systemSettings": {"switch": "accessibility", "on": true}},
    // {"systemSettings": {"drop": path}}, {"systemSettings": {"move": [x, y]}},
    // {"systemSettings": {"close": true}}. Throws std::runtime_error on a malformed step, before acting on
    // any part of it, and on a System Settings step the window refuses when it comes to act (not shown, no
    // such switch, another file); in a list, the steps before that one have acted, and the reason says
    // which step it was (counted in order through nested lists).
    void step(const nlohmann::json& step);
    // Lists and objects nest this deep in a step, counted over the whole of it, no deeper.
    static constexpr int maxStepDepth = 16;
    // What the outside reads of the Mac where it cannot look for itself (format in README.md, "Steering a
    // running agent"): the default devices, the level heard at the default output and the players with the
    // scripts they were last sent. Only reads.
    nlohmann::json observation() const;
    // The scripts an observation lists, the last ones.
    static constexpr std::size_t observedScripts = 20;

    // What a program holds registered on this Mac (hot keys, listeners, observers, live taps), by name, so
    // that a long run can show that it gives back what it took.
    std::map<std::string, std::size_t> footprint() const;

private:
    // Checks `step` whole and appends what it does to `acts`; throws on a malformed one.
    void prepare(const nlohmann::json& step, std::vector<Work>& acts);
    Work inSystemSettings(const nlohmann::json& value);
    void couple();
    std::vector<SimRegistry::Service> publishedBatteries();
    SimProcessRunner::Answer systemProfiler(const std::vector<std::string>& arguments);
    void scheduleActivity(const std::string& bundleID, bool output, bool input, double at, double duration,
                          double every, std::optional<double> level);

    LifetimeToken token_;
    ProcessID nextPid_ = 400;
    std::map<ProcessID, std::string> bundleIDs_;
    std::vector<CancellableRef> scheduled_;
    std::mutex batteryMutex_;
    std::map<std::string, Battery> batteries_; // by normalised address
};

} // namespace tw::sim
