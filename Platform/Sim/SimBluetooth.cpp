/*
 * Simulates the system's Bluetooth stack for paired devices, kept as records keyed by normalised
 * address and guarded by one mutex. Device objects are throwaway handles that look their record up
 * by key on each read, so they see later changes and fall back to defaults once the device is
 * unpaired or the simulation is gone. Opens and closes take a scripted or usual outcome, block the
 * calling queue with the lock released, then decide their result from what changed meanwhile. A
 * link change updates the record, schedules or withdraws the headphone's audio through the audio
 * hook, and sends connect or disconnect notifications. Central managers hear of power and
 * authorization changes on their own queues.
 */
#include "SimBluetooth.h"

#include "Platform/Sim/RecentRecords.h"

#include <algorithm>
#include <atomic>
#include <chrono>

namespace tw::sim {

// One paired device: its description, the outcomes and notification delays queued for it, and its
// link state. The connect script starts out as the headphone's firstAttempts; both pending handles
// are cancelled and reset when the link goes down.
struct SimBluetooth::Record {
    Headphone headphone;
    std::string key;
    std::deque<Outcome> connectScript;
    std::deque<Outcome> closeScript;
    std::deque<double> connectDelays;
    std::deque<double> disconnectDelays;
    std::uint64_t serial = 0; // a new one for every pairing
    int drops = 0;            // links dropped or opens failed on the device's side
    bool connected = false;
    int connections = 0;
    bool audioShown = false;
    bool refuseDisconnectRegistration = false;
    CancellableRef audioPending;
    CancellableRef dropPending;
};

// unregister only clears active: the registration leaves registrations_ at the next notify, and a
// delivery already queued checks active before it calls the handler.
struct SimBluetooth::Registration : BluetoothNotification {
    std::string key; // empty: connects of every device
    BluetoothNotificationHandler handler;
    std::atomic<bool> active = true;
    void unregister() override { active = false; }
};

// centrals_ holds this only weakly; the CentralHandle given to the caller owns it, so destroying
// the handle ends its state updates.
struct SimBluetooth::Central {
    SerialQueueRef queue;
    std::function<void()> didUpdateState;
};

namespace {
class CentralHandle : public BluetoothCentralManager {
public:
    // Holds the central alive through a type-erased pointer and offers nothing else.
    explicit CentralHandle(std::shared_ptr<void> central) : central_(std::move(central)) {}

private:
    std::shared_ptr<void> central_;
};
} // namespace

// A device object as the system hands it out: a fresh object per look-up, all of them for one device.
class SimBluetooth::Device : public BluetoothDevice {
public:
    // Made under the simulation's lock.
    Device(SimBluetooth& sim, const Record& record)
        : sim_(sim), key_(record.key), address_(record.headphone.address), alive_(sim.token_.weak()) {}

    // A device object keeps its address after the device is unpaired.
    std::optional<std::string> addressString() const override { return address_; }
    // The comma expression copies the name and yields true; a device no longer paired, a
    // simulation that is gone, or an empty name all give none.
    std::optional<std::string> name() const override {
        std::string out;
        return read<bool>([&](const Record& r) { return out = r.headphone.name, true; }, false) &&
                       !out.empty()
                   ? std::optional<std::string>(out)
                   : std::nullopt;
    }
    std::uint32_t deviceClassMajor() const override {
        return read<std::uint32_t>([](const Record& r) { return r.headphone.majorClass; }, 0);
    }
    bool isConnected() const override {
        return read<bool>([](const Record& r) { return r.connected; }, false);
    }
    // Once the simulation is destroyed, opens and closes answer noDevice without touching it.
    IOReturn openConnection() override {
        return LifetimeToken::alive(alive_) ? sim_.open(key_) : ioreturn::noDevice;
    }
    IOReturn closeConnection() override {
        return LifetimeToken::alive(alive_) ? sim_.close(key_) : ioreturn::noDevice;
    }
    // Null when the simulation is gone, the device is unpaired, or a test refuses the registration
    // for it. The registration carries this device's key, so only that device's disconnects reach
    // the handler.
    BluetoothNotificationRef
    registerForDisconnectNotification(BluetoothNotificationHandler handler) override {
        if (!LifetimeToken::alive(alive_))
            return nullptr;
        std::lock_guard lock(sim_.mutex_);
        auto* r = sim_.find(key_);
        if (!r || r->refuseDisconnectRegistration)
            return nullptr;
        auto reg = std::make_shared<Registration>();
        reg->key = key_;
        reg->handler = std::move(handler);
        sim_.registrations_.push_back(reg);
        return reg;
    }

private:
    // The lock is held only for the lookup and for f; the fallback covers a destroyed simulation
    // or a missing record.
    template <typename T, typename F> T read(F f, T fallback) const {
        if (!LifetimeToken::alive(alive_))
            return fallback;
        std::lock_guard lock(sim_.mutex_);
        const Record* r = sim_.find(key_);
        return r ? T(f(*r)) : fallback;
    }

    SimBluetooth& sim_;
    std::string key_;
    std::string address_;
    std::weak_ptr<char> alive_;
};

SimBluetooth::Headphone SimBluetooth::quickHeadphone(std::string address, std::string name) {
    Headphone h;
    h.address = std::move(address);
    h.name = std::move(name);
    return h;
}

// The scripted first attempt blocks 5 seconds and fails with timeout; later opens use the usual
// connectSeconds.
SimBluetooth::Headphone SimBluetooth::slowFirstAttempt(std::string address, std::string name) {
    auto h = quickHeadphone(std::move(address), std::move(name));
    h.firstAttempts = {{ioreturn::timeout, 5.0}};
    return h;
}

// One nullopt entry is reused for every connection, because the index is clamped to the last
// entry, so audio never shows.
SimBluetooth::Headphone SimBluetooth::noAudioHeadphone(std::string address, std::string name) {
    auto h = quickHeadphone(std::move(address), std::move(name));
    h.audioAfter = {std::nullopt};
    return h;
}

// Every connection drops on its own 180 seconds after it comes up.
SimBluetooth::Headphone SimBluetooth::droppingHeadphone(std::string address, std::string name) {
    auto h = quickHeadphone(std::move(address), std::move(name));
    h.dropsAfter = 180.0;
    return h;
}

// A major class of 5 and no audio on any connection.
SimBluetooth::Headphone SimBluetooth::keyboard(std::string address, std::string name) {
    auto h = quickHeadphone(std::move(address), std::move(name));
    h.majorClass = 5;
    h.audioAfter = {std::nullopt};
    return h;
}

// The dispatch serves as the virtual clock when it is one; otherwise mainThread_, the constructing
// thread, tells the main thread apart.
SimBluetooth::SimBluetooth(Dispatch& dispatch)
    : dispatch_(dispatch), clock_(dynamic_cast<VirtualClock*>(&dispatch)),
      mainThread_(std::this_thread::get_id()) {}

// Only scheduled audio appearances and drops are cancelled here; other delayed work checks the
// lifetime token instead.
SimBluetooth::~SimBluetooth() {
    for (auto& r : records_) {
        if (r->audioPending)
            r->audioPending->cancel();
        if (r->dropPending)
            r->dropPending->cancel();
    }
}

// Every caller's spelling of the address is normalised, so any letter case or separator finds the
// same record.
SimBluetooth::Record* SimBluetooth::find(const std::string& address) {
    auto key = normalizedAddress(address);
    auto it = std::find_if(records_.begin(), records_.end(), [&](const auto& r) { return r->key == key; });
    return it == records_.end() ? nullptr : it->get();
}

const SimBluetooth::Record* SimBluetooth::find(const std::string& address) const {
    return const_cast<SimBluetooth*>(this)->find(address);
}

BluetoothDeviceRef SimBluetooth::deviceWithAddressString(const std::string& address) {
    std::lock_guard lock(mutex_);
    auto* r = find(address);
    return r ? std::make_shared<Device>(*this, *r) : nullptr;
}

std::optional<std::vector<BluetoothDeviceRef>> SimBluetooth::pairedDevices() {
    std::lock_guard lock(mutex_);
    std::vector<BluetoothDeviceRef> out;
    for (auto& r : records_)
        out.push_back(std::make_shared<Device>(*this, *r));
    return out;
}

BluetoothNotificationRef SimBluetooth::registerForConnectNotifications(BluetoothNotificationHandler handler) {
    std::lock_guard lock(mutex_);
    if (refuseConnectRegistration_)
        return nullptr;
    auto reg = std::make_shared<Registration>();
    reg->handler = std::move(handler);
    registrations_.push_back(reg);
    return reg;
}

std::unique_ptr<BluetoothCentralManager>
SimBluetooth::makeCentralManager(SerialQueueRef queue, bool showPowerAlert,
                                 std::function<void()> didUpdateState) {
    std::lock_guard lock(mutex_);
    ++centralsMade_;
    powerAlertRequested_ = powerAlertRequested_ || showPowerAlert;
    auto central = std::make_shared<Central>(Central{queue, std::move(didUpdateState)});
    centrals_.push_back(central);
    queue->async(central->didUpdateState);
    // While authorization is undetermined only one prompt is open at a time, and setAuthorization
    // closes it. With an answer set by answerPrompt, it arrives that many seconds later.
    if (authorization_ == BluetoothAuthorization::notDetermined && !promptOpen_) {
        promptOpen_ = true;
        ++prompts_;
        if (promptAnswer_) {
            // Named copies, not a structured binding: clang before 16 cannot capture one.
            auto answer = promptAnswer_->first;
            auto alive = token_.weak();
            dispatch_.after(promptAnswer_->second, [this, alive, answer] {
                if (LifetimeToken::alive(alive))
                    setAuthorization(answer);
            });
        }
    }
    return std::make_unique<CentralHandle>(central);
}

// The serial tells this pairing from earlier ones of the same address. A headphone described as
// connected links at once, with the usual notifications.
void SimBluetooth::pair(Headphone headphone) {
    std::lock_guard lock(mutex_);
    auto record = std::make_unique<Record>();
    record->key = normalizedAddress(headphone.address);
    record->connectScript.assign(headphone.firstAttempts.begin(), headphone.firstAttempts.end());
    record->serial = nextSerial_++;
    bool connected = headphone.connected;
    record->headphone = std::move(headphone);
    records_.push_back(std::move(record));
    if (connected)
        setConnected(*records_.back(), true);
}

// Disconnecting first lets the disconnect notification and the audio's removal happen while the
// record still exists.
void SimBluetooth::unpair(const std::string& address) {
    std::lock_guard lock(mutex_);
    auto* r = find(address);
    if (!r)
        return;
    if (r->connected)
        setConnected(*r, false);
    std::erase_if(records_, [&](const auto& x) { return x.get() == r; });
}

// Appended behind outcomes still queued, including unused firstAttempts.
void SimBluetooth::scriptConnect(const std::string& address, std::vector<Outcome> outcomes) {
    std::lock_guard lock(mutex_);
    if (auto* r = find(address))
        r->connectScript.insert(r->connectScript.end(), outcomes.begin(), outcomes.end());
}

void SimBluetooth::scriptClose(const std::string& address, std::vector<Outcome> outcomes) {
    std::lock_guard lock(mutex_);
    if (auto* r = find(address))
        r->closeScript.insert(r->closeScript.end(), outcomes.begin(), outcomes.end());
}

void SimBluetooth::setAudioAfter(const std::string& address,
                                 std::vector<std::optional<double>> perConnection) {
    std::lock_guard lock(mutex_);
    if (auto* r = find(address))
        r->headphone.audioAfter = std::move(perConnection);
}

// Does nothing while Bluetooth is off or the device is already linked.
void SimBluetooth::connectOnItsOwn(const std::string& address) {
    std::lock_guard lock(mutex_);
    if (auto* r = find(address); r && powered_ && !r->connected)
        setConnected(*r, true);
}

void SimBluetooth::dropOnItsOwn(const std::string& address) {
    std::lock_guard lock(mutex_);
    if (auto* r = find(address))
        drop(*r);
}

// The counter rises even when no link is up, so an open blocked at that moment returns notFound.
void SimBluetooth::drop(Record& r) {
    ++r.drops; // fails an open in flight
    if (r.connected)
        setConnected(r, false);
}

// Each delay governs one later notification of that kind, in order; once used up,
// notificationDelay_ applies again.
void SimBluetooth::delayNotifications(const std::string& address, Notice notice,
                                      std::vector<double> seconds) {
    std::lock_guard lock(mutex_);
    if (auto* r = find(address)) {
        auto& delays = notice == Notice::connect ? r->connectDelays : r->disconnectDelays;
        delays.insert(delays.end(), seconds.begin(), seconds.end());
    }
}

// Devices with keepsLinkInSleep stay linked.
void SimBluetooth::systemWillSleep() {
    std::lock_guard lock(mutex_);
    for (auto& r : records_)
        if (!r->headphone.keepsLinkInSleep)
            drop(*r);
}

// Until now plus refusalAfterWake_, every open answers notReady.
void SimBluetooth::systemDidWake() {
    std::lock_guard lock(mutex_);
    refuseOpensUntil_ = dispatch_.now() + refusalAfterWake_;
}

void SimBluetooth::refuseDisconnectRegistration(const std::string& address, bool refuse) {
    std::lock_guard lock(mutex_);
    if (auto* r = find(address))
        r->refuseDisconnectRegistration = refuse;
}

void SimBluetooth::setPowered(bool on) {
    std::lock_guard lock(mutex_);
    if (on == powered_)
        return;
    powered_ = on;
    // An open that spans an off and an on compares this counter, so it still fails with notReady.
    if (!on)
        ++powerOffs_;
    if (!on)
        for (auto& r : records_)
            if (r->connected)
                setConnected(*r, false);
    updateCentrals();
}

void SimBluetooth::setAuthorization(BluetoothAuthorization authorization) {
    std::lock_guard lock(mutex_);
    // Any answer closes the prompt, even an unchanged one; centrals hear only of a real change.
    promptOpen_ = false;
    if (authorization == authorization_)
        return;
    authorization_ = authorization;
    updateCentrals();
}

void SimBluetooth::answerPrompt(BluetoothAuthorization answer, double afterSeconds) {
    std::lock_guard lock(mutex_);
    promptAnswer_ = {answer, afterSeconds};
}

// Times of the recorded calls of that kind, for example "open", for this address.
std::vector<double> SimBluetooth::callTimes(const std::string& what, const std::string& address) const {
    std::lock_guard lock(mutex_);
    std::vector<double> out;
    auto key = normalizedAddress(address);
    for (const auto& c : calls_)
        if (c.what == what && c.address == key)
            out.push_back(c.time);
    return out;
}

bool SimBluetooth::isConnected(const std::string& address) const {
    std::lock_guard lock(mutex_);
    auto* r = find(address);
    return r && r->connected;
}

bool SimBluetooth::audioPresent(const std::string& address) const {
    std::lock_guard lock(mutex_);
    auto* r = find(address);
    return r && r->audioShown;
}

// Blocking calls take virtual time on a serial queue; on the main thread (the close before sleep) the
// simulated stack answers at once.
bool SimBluetooth::block(double seconds) {
    // Taken before the wait so the result tells whether the simulation outlived it; callers return
    // noDevice when it did not.
    auto alive = token_.weak();
    if (clock_) {
        // On a virtual clock the main queue has an empty name and answers at once.
        if (!clock_->currentQueue().empty())
            clock_->blockFor(seconds);
    } else if (std::this_thread::get_id() != mainThread_) {
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    }
    return LifetimeToken::alive(alive);
}

void SimBluetooth::record(const std::string& what, const std::string& key) {
    recordRecent(calls_, Call{dispatch_.now(), what, key});
}

// The call is recorded even when it fails straight away.
IOReturn SimBluetooth::open(const std::string& key) {
    std::unique_lock lock(mutex_);
    record("open", key);
    auto* r = find(key);
    if (!r)
        return ioreturn::noDevice;
    if (!powered_ || dispatch_.now() < refuseOpensUntil_)
        return ioreturn::notReady;
    // Already linked: success at once, without consuming a scripted outcome.
    if (r->connected)
        return ioreturn::success;
    Outcome outcome{ioreturn::success, r->headphone.connectSeconds};
    if (!r->connectScript.empty()) {
        outcome = r->connectScript.front();
        r->connectScript.pop_front();
    }
    // Snapshots compared after the wait: the serial catches an unpair and repair, drops catch a
    // link dropped by the device, powerOffs catch Bluetooth switched off even if back on.
    const auto serial = r->serial;
    const int drops = r->drops, powerOffs = powerOffs_;
    // The lock is released for the wait so steering calls and other queues can change the device
    // meanwhile.
    lock.unlock();
    if (!block(outcome.seconds))
        return ioreturn::noDevice;
    lock.lock();
    // Decided now, from what happened while the call ran.
    r = find(key);
    if (!r || r->serial != serial)
        return ioreturn::noDevice;
    if (!powered_ || powerOffs_ != powerOffs)
        return ioreturn::notReady;
    if (r->drops != drops)
        return ioreturn::notFound;
    // A scripted failure returns its status with the link unchanged.
    if (outcome.status == ioreturn::success)
        changeLink(key, true);
    return outcome.status;
}

IOReturn SimBluetooth::close(const std::string& key) {
    std::unique_lock lock(mutex_);
    record("close", key);
    auto* r = find(key);
    if (!r)
        return ioreturn::noDevice;
    // Nothing to close: a scripted outcome waits for a close that runs.
    if (!r->connected)
        return ioreturn::success;
    Outcome outcome{ioreturn::success, r->headphone.closeSeconds};
    if (!r->closeScript.empty()) {
        outcome = r->closeScript.front();
        r->closeScript.pop_front();
    }
    // Only the serial is compared after the wait; a close needs no drop count because a drop
    // already ends the link.
    const auto serial = r->serial;
    lock.unlock();
    if (!block(outcome.seconds))
        return ioreturn::noDevice;
    lock.lock();
    r = find(key);
    if (!r || r->serial != serial)
        return ioreturn::noDevice;
    if (!r->connected) // dropped, or Bluetooth switched off, while the call ran
        return powered_ ? ioreturn::success : ioreturn::notReady;
    if (outcome.status == ioreturn::success)
        changeLink(key, false);
    return outcome.status;
}

// The link changes when the blocking call ends: at once on the main thread, else on the main queue at
// the call's end, ahead of the caller's own hand-back.
void SimBluetooth::changeLink(const std::string& key, bool connected) {
    // Re-checked under the lock because the link may have changed before this runs; it never
    // connects while Bluetooth is off.
    auto apply = [this, key, connected](bool deliverNow) {
        std::lock_guard lock(mutex_);
        if (auto* r = find(key); r && r->connected != connected && (powered_ || !connected))
            setConnected(*r, connected, deliverNow);
    };
    bool onMain = clock_ ? clock_->currentQueue().empty() : std::this_thread::get_id() == mainThread_;
    if (onMain) {
        apply(false); // the caller is on the main thread: notifications follow on the main queue
        return;
    }
    auto alive = token_.weak();
    // Off the main thread the change is posted to the main queue, and delivery there may be
    // immediate.
    dispatch_.async([alive, apply] {
        if (LifetimeToken::alive(alive))
            apply(true);
    });
}

void SimBluetooth::setConnected(Record& r, bool connected, bool deliverNow) {
    r.connected = connected;
    auto alive = token_.weak();
    auto key = r.key;
    if (connected) {
        ++r.connections;
        const auto& schedule = r.headphone.audioAfter;
        std::optional<double> audioAfter;
        // Example: audioAfter {nullopt, 1.0} shows no audio on the first connection and shows it 1
        // second after the second and every later one, since the index is clamped to the last
        // entry.
        if (!schedule.empty())
            audioAfter = schedule[std::min<std::size_t>(r.connections - 1, schedule.size() - 1)];
        if (audioAfter) {
            // Zero or negative shows the audio at once.
            if (*audioAfter <= 0)
                showAudio(r);
            else
                r.audioPending = dispatch_.after(*audioAfter, [this, alive, key] {
                    if (!LifetimeToken::alive(alive))
                        return;
                    std::lock_guard lock(mutex_);
                    // The link may have dropped before the delay ran out.
                    if (auto* rec = find(key); rec && rec->connected)
                        showAudio(*rec);
                });
        }
        if (r.headphone.dropsAfter)
            r.dropPending = dispatch_.after(*r.headphone.dropsAfter, [this, alive, key] {
                if (LifetimeToken::alive(alive))
                    dropOnItsOwn(key);
            });
    } else {
        // Cancels the audio appearance and the self-drop scheduled for this link, so neither fires
        // on a later one.
        for (auto* pending : {&r.audioPending, &r.dropPending})
            if (*pending) {
                (*pending)->cancel();
                pending->reset();
            }
        // The hook hears of the audio's removal only when it was shown.
        if (r.audioShown) {
            r.audioShown = false;
            if (audioHook_)
                audioHook_(r.key, r.headphone.name, false);
        }
    }
    notify(r, connected, deliverNow);
}

void SimBluetooth::showAudio(Record& r) {
    if (r.audioShown)
        return;
    r.audioShown = true;
    if (audioHook_)
        audioHook_(r.key, r.headphone.name, true);
}

// Unregistered entries may still sit in registrations_ until the next notify, so only active ones
// are counted.
std::size_t SimBluetooth::registrationCount() const {
    std::lock_guard lock(mutex_);
    return std::size_t(std::count_if(registrations_.begin(), registrations_.end(),
                                     [](const auto& reg) { return reg->active.load(); }));
}

// A link that changes at the end of an open or close is announced before the call's result reaches
// its caller, as the system's notifications often are.
void SimBluetooth::notify(Record& r, bool connected, bool deliverNow) {
    // Inactive registrations are pruned only here.
    std::erase_if(registrations_, [](const auto& reg) { return !reg->active; });
    std::vector<std::shared_ptr<Registration>> matching;
    for (const auto& reg : registrations_)
        if (connected ? reg->key.empty() : reg->key == r.key)
            matching.push_back(reg);
    double delay = notificationDelay_;
    if (auto& delays = connected ? r.connectDelays : r.disconnectDelays; !delays.empty()) {
        delay = delays.front();
        delays.pop_front();
    }
    // The device object outlives an unpairing, so the disconnect that goes with it still reaches us.
    auto device = std::make_shared<Device>(*this, r);
    // Immediate only inside the main-queue block changeLink posts and with no delay; otherwise
    // even a zero delay goes through dispatch_.after.
    if (deliverNow && delay <= 0) {
        for (const auto& reg : matching)
            if (reg->active)
                reg->handler(*reg, device);
        return;
    }
    for (const auto& reg : matching) {
        auto alive = token_.weak();
        dispatch_.after(delay, [alive, reg, device] {
            if (LifetimeToken::alive(alive) && reg->active)
                reg->handler(*reg, device);
        });
    }
}

void SimBluetooth::updateCentrals() {
    // Centrals whose handles were destroyed expire and are removed; the rest get didUpdateState on
    // their own queues.
    std::erase_if(centrals_, [](const auto& c) { return c.expired(); });
    for (const auto& weak : centrals_)
        if (auto c = weak.lock())
            c->queue->async(c->didUpdateState);
}

} // namespace tw::sim
