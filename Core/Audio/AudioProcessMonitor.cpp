/*
 * Keeps the audio system's list of client processes current and hands it to observers. start
 * listens for changes to the process list, refreshes once and begins polling. Each listed process
 * also gets listeners on its running states. Every callback goes through scheduleRefresh, which
 * folds a burst of changes into one refresh 50 ms later. refresh rebuilds the list with a
 * per-object identity cache, forgets objects no longer listed, and calls observers only when the
 * list changed. It then re-picks the poll interval: 2 s while any process runs input or output, 15
 * s otherwise.
 */
#include "AudioProcessMonitor.h"

#include "Core/Audio/AppGrouping.h"
#include "Core/Log.h"

#include <algorithm>
#include <stdexcept>

namespace tw {

namespace {
std::unique_ptr<AudioProcessMonitor>& sharedInstance() {
    // Holds the single installed monitor; it stays empty until install runs and again after reset.
    static std::unique_ptr<AudioProcessMonitor> instance;
    return instance;
}

constexpr double coalesceDelay = 0.05;
constexpr double activePollInterval = 2.0;
constexpr double idlePollInterval = 15.0;
// An owner that is not a running app yet (still launching) is worked out again until this many tries.
constexpr int ownerTries = 3;
} // namespace

AudioProcessMonitor::AudioProcessMonitor(AudioHardware& hw, const Workspace& workspace,
                                         const ProcessTable& processTable, Dispatch& dispatch)
    : hw_(hw), workspace_(workspace), processTable_(processTable), dispatch_(dispatch) {}

AudioProcessMonitor::~AudioProcessMonitor() {
    // Stops the repeating timer so it no longer schedules refreshes for this monitor.
    if (poll_)
        poll_->cancel();
}

AudioProcessMonitor& AudioProcessMonitor::shared() {
    auto& instance = sharedInstance();
    // Calling shared before install, or after reset, throws rather than returning an empty
    // reference.
    if (!instance)
        throw std::logic_error("AudioProcessMonitor::shared used before install");
    return *instance;
}

AudioProcessMonitor& AudioProcessMonitor::install(std::unique_ptr<AudioProcessMonitor> monitor) {
    // Installing replaces, and so destroys, any previously installed monitor.
    sharedInstance() = std::move(monitor);
    return *sharedInstance();
}

void AudioProcessMonitor::reset() {
    sharedInstance().reset();
}

std::function<void()> AudioProcessMonitor::weakly(void (AudioProcessMonitor::*method)()) {
    // The raw this is used only after the lifetime token confirms the monitor still exists.
    return [this, weak = token_.weak(), method] {
        if (LifetimeToken::alive(weak))
            (this->*method)();
    };
}

void AudioProcessMonitor::start() {
    // A repeated start does nothing once the list listener exists.
    if (listListener_)
        return;
    listListener_ = std::make_unique<CA::Listener>(hw_, kAudioObjectSystemObject,
                                                   AudioPropertyAddress{AudioSelector::processObjectList},
                                                   weakly(&AudioProcessMonitor::scheduleRefresh));
    // poll_ is still empty here, so refresh leaves polling alone, and schedulePoll then picks its
    // interval from the fresh list.
    refresh();
    schedulePoll();
}

AudioProcessMonitor::ObserverKey AudioProcessMonitor::observe(Observer observer) {
    ObserverKey key = nextKey_++;
    observers_[key] = observer;
    // The new observer is called at once with the current list, before its key is returned.
    observer(processes_);
    return key;
}

Footprint AudioProcessMonitor::footprint() const {
    std::size_t listeners = 0;
    for (const auto& [id, list] : perProcess_)
        listeners += list.size();
    return {{"monitor.processes", processes_.size()},
            {"monitor.identities", identities_.size()},
            {"monitor.processListeners", listeners},
            {"monitor.observers", observers_.size()}};
}

void AudioProcessMonitor::scheduleRefresh() {
    // Further change notices within the 50 ms window join the refresh already pending.
    if (pending_)
        return;
    pending_ = true;
    dispatch_.after(coalesceDelay, [this, weak = token_.weak()] {
        if (!LifetimeToken::alive(weak))
            return;
        // Cleared before refreshing, so a change noticed during the refresh schedules another one.
        pending_ = false;
        refresh();
    });
}

void AudioProcessMonitor::refresh() {
    const auto ids = CA::getArray(hw_, kAudioObjectSystemObject, {AudioSelector::processObjectList}, 0);
    const ProcessID self = processTable_.currentProcessID();
    // The running app set is read at most once per refresh, and only when some identity still
    // lacks an owner.
    std::optional<std::set<std::string>> running;
    std::vector<AudioProcess> list;

    for (AudioObjectID id : ids) {
        Identity identity;
        // The pid and bundle identifier of an object are read from the system only the first time
        // it is seen.
        if (auto it = identities_.find(id); it != identities_.end()) {
            identity = it->second;
        } else {
            identity.pid = ProcessID(CA::getUInt32(hw_, id, {AudioSelector::processPID}).value_or(0));
            identity.bundleID = CA::getString(hw_, id, {AudioSelector::processBundleID}).value_or("");
            if (identity.bundleID.empty())
                if (auto app = workspace_.runningApplication(identity.pid))
                    identity.bundleID = app->bundleIdentifier.value_or("");
        }
        // The monitor's own process is cached but never listed and never gets listeners.
        if (identity.pid == self) {
            identities_[id] = identity;
            continue;
        }

        std::string appID;
        if (identity.appID) {
            appID = *identity.appID;
        } else {
            if (!running)
                running = AppGrouping::runningAppIDs(workspace_);
            appID =
                AppGrouping::owningApp(workspace_, processTable_, identity.pid, identity.bundleID, *running);
            identity.tries += 1;
            // The owner is fixed once it names a running app, or after the third try. For example,
            // a helper whose app is still launching is worked out again on the next two refreshes;
            // the third result is kept whatever it is.
            if (running->count(appID) || identity.tries >= ownerTries)
                identity.appID = appID;
        }
        identities_[id] = identity;

        AudioProcess process;
        process.object = id;
        process.pid = identity.pid;
        process.bundleID = identity.bundleID;
        process.runningInput =
            CA::getUInt32(hw_, id, {AudioSelector::processIsRunningInput}).value_or(0) != 0;
        process.runningOutput =
            CA::getUInt32(hw_, id, {AudioSelector::processIsRunningOutput}).value_or(0) != 0;
        process.appID = appID;
        list.push_back(process);

        // Listeners are attached once per object id and kept until the object leaves the list.
        if (!perProcess_.count(id)) {
            auto& listeners = perProcess_[id];
            for (auto selector : {AudioSelector::processIsRunningInput, AudioSelector::processIsRunningOutput,
                                  AudioSelector::processIsRunning})
                listeners.push_back(std::make_unique<CA::Listener>(
                    hw_, id, AudioPropertyAddress{selector}, weakly(&AudioProcessMonitor::scheduleRefresh)));
        }
    }

    auto listed = [&](AudioObjectID id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); };
    // Objects gone from the list lose their listeners and cached identities, so a reused id starts
    // afresh.
    std::erase_if(perProcess_, [&](const auto& entry) { return !listed(entry.first); });
    std::erase_if(identities_, [&](const auto& entry) { return !listed(entry.first); });

    // Output transitions are logged only for objects present in both the old and new lists.
    if (list != processes_) {
        std::map<AudioObjectID, bool> wasOutput;
        for (const auto& p : processes_)
            wasOutput[p.object] = p.runningOutput;
        for (const auto& p : list) {
            auto it = wasOutput.find(p.object);
            if (it != wasOutput.end() && it->second != p.runningOutput)
                Log::info(p.bundleID + (p.runningOutput ? " started output" : " stopped output"));
        }
        processes_ = std::move(list);
        // A copy: an observer may register another while being called.
        auto observers = observers_;
        for (const auto& [key, observer] : observers)
            observer(processes_);
    }

    // Once polling runs, each refresh re-checks the interval. schedulePoll keeps the current timer
    // when the interval is unchanged.
    if (poll_)
        schedulePoll();
}

void AudioProcessMonitor::schedulePoll() {
    bool active = std::any_of(processes_.begin(), processes_.end(),
                              [](const AudioProcess& p) { return p.runningInput || p.runningOutput; });
    double interval = active ? activePollInterval : idlePollInterval;
    if (poll_ && pollInterval_ == interval)
        return;
    if (poll_)
        poll_->cancel();
    pollInterval_ = interval;
    // The timer may fire up to a quarter of the interval late, 0.5 s when active and 3.75 s when
    // idle.
    poll_ = dispatch_.every(interval, interval * 0.25, weakly(&AudioProcessMonitor::refresh));
}

} // namespace tw
