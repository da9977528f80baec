#pragma once

#include "Core/Audio/AudioProcess.h"
#include "Core/Audio/CA.h"
#include "Core/Footprint.h"
#include "Platform/Dispatch.h"
#include "Platform/ProcessTable.h"
#include "Platform/Workspace.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace tw {

// The agent's one view of which processes use audio now. Event driven (coalesced property listeners)
// with a slow safety poll; hands every changed list to its observers on the main queue.
class AudioProcessMonitor {
public:
    using Observer = std::function<void(const std::vector<AudioProcess>&)>;
    using ObserverKey = std::uint64_t;

    AudioProcessMonitor(AudioHardware& hw, const Workspace& workspace, const ProcessTable& processTable,
                        Dispatch& dispatch);
    ~AudioProcessMonitor();
    AudioProcessMonitor(const AudioProcessMonitor&) = delete;
    AudioProcessMonitor& operator=(const AudioProcessMonitor&) = delete;

    // The agent's instance; throws until one is installed.
    static AudioProcessMonitor& shared();
    // Makes `monitor` the shared instance (replacing any before); tests install one over a World.
    static AudioProcessMonitor& install(std::unique_ptr<AudioProcessMonitor> monitor);
    static void reset();

    // Starts listening and polling; a second call does nothing.
    void start();
    // Rebuilds the list now and tells the observers when it changed. Works before `start()`.
    void refresh();
    // The current list in the audio system's order, without the agent's own process.
    const std::vector<AudioProcess>& processes() const { return processes_; }
    // Calls `observer` now with the current list and after every change. Observers are never removed.
    ObserverKey observe(Observer observer);
    Footprint footprint() const;

private:
    struct Identity {
        ProcessID pid = 0;
        std::string bundleID;
        std::optional<std::string> appID;
        int tries = 0;
    };

    void scheduleRefresh();
    void schedulePoll();
    std::function<void()> weakly(void (AudioProcessMonitor::*method)());

    AudioHardware& hw_;
    const Workspace& workspace_;
    const ProcessTable& processTable_;
    Dispatch& dispatch_;

    std::vector<AudioProcess> processes_;
    std::unique_ptr<CA::Listener> listListener_;
    std::map<AudioObjectID, std::vector<std::unique_ptr<CA::Listener>>> perProcess_;
    std::map<ObserverKey, Observer> observers_;
    ObserverKey nextKey_ = 1;
    bool pending_ = false;
    CancellableRef poll_;
    double pollInterval_ = 0;
    std::map<AudioObjectID, Identity> identities_;
    LifetimeToken token_;
};

} // namespace tw
