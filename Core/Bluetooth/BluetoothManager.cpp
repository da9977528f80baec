/*
 * Keeps one phase per saved headphone in a map keyed by normalised address, and reports changes
 * through onChange, onConnected and onDisconnected. The blocking open and close calls run on a
 * private serial queue. Their results come back to the main queue through dispatch.async, where
 * connectResult and settle update the map. Connect notifications, per-device disconnect
 * notifications, a 30 s poll and a short fast poll after each connect or disconnect all write to
 * the same map, so each path reads the current phase before overwriting it. start wires up the
 * notifications and observers, and every callback checks the lifetime token before touching the
 * manager.
 */
#include "BluetoothManager.h"

#include "Core/Log.h"

#include <algorithm>
#include <cstdio>
#include <limits>

namespace tw {

// Log label for a reason; the return after the switch covers a value outside the listed cases.
std::string caseName(ConnectReason reason) {
    switch (reason) {
    case ConnectReason::user:
        return "user";
    case ConnectReason::wake:
        return "wake";
    case ConnectReason::repair:
        return "repair";
    case ConnectReason::external:
        return "external";
    }
    return "external";
}

namespace {

// connectResult retries while attempt is below this count, so a user or repair connect gets one
// retry, a wake connect three, and an external one none.
int attemptsFor(ConnectReason reason) {
    switch (reason) {
    case ConnectReason::user:
    case ConnectReason::repair:
        return 2;
    case ConnectReason::wake:
        return 4;
    case ConnectReason::external:
        return 1;
    }
    return 1;
}

// Wake backs off linearly: attempt 2 waits 3 s, attempt 3 waits 6 s, attempt 4 waits 9 s; every
// other reason waits 1.5 s before each retry.
double delayBefore(ConnectReason reason, int nextAttempt) {
    return reason == ConnectReason::wake ? (nextAttempt - 1) * 3.0 : 1.5;
}

std::string hex(IOReturn status) {
    char buffer[16];
    // Going through uint32_t makes a negative code print as its 32-bit pattern in eight hex
    // digits.
    std::snprintf(buffer, sizeof buffer, "0x%08x", static_cast<unsigned>(static_cast<std::uint32_t>(status)));
    return buffer;
}

} // namespace

// fastPollUntil_ starts at minus infinity, so no fast-poll window is open until pollFast sets one.
BluetoothManager::BluetoothManager(Bluetooth& bluetooth, PowerNotifications& power, Dispatch& dispatch,
                                   SavedDevices saved)
    : bluetooth_(bluetooth), power_(power), dispatch_(dispatch), saved_(std::move(saved)),
      queue_(dispatch.queue("tonwell.bluetooth")), fastPollUntil_(-std::numeric_limits<double>::infinity()) {}

// Stops the timers and unregisters every notification so nothing new is delivered; callbacks
// already queued are stopped by the token check.
BluetoothManager::~BluetoothManager() {
    for (auto* timer : {&poll_, &fastPoll_, &wakeWork_})
        if (*timer)
            (*timer)->cancel();
    if (connectNote_)
        connectNote_->unregister();
    for (auto& [key, note] : disconnectNotes_)
        note->unregister();
}

// The address is normalised first, so any spelling that normalises to the same key finds the
// entry.
std::optional<BluetoothManager::Phase> BluetoothManager::phase(const std::string& address) const {
    auto it = phase_.find(normalizedAddress(address));
    if (it == phase_.end())
        return std::nullopt;
    return it->second;
}

Footprint BluetoothManager::footprint() const {
    return {{"bluetooth.phase", phase_.size()}, {"bluetooth.disconnectNotes", disconnectNotes_.size()}};
}

// An absent key reads as disconnected, so a caller that must tell "never seen" from a real
// disconnected entry has to look at `present`.
BluetoothManager::Phase::Kind BluetoothManager::kindOf(const std::string& key, bool& present) const {
    auto it = phase_.find(key);
    present = it != phase_.end();
    return present ? it->second.kind : Phase::Kind::disconnected;
}

// An equal phase, kind and message alike, is neither written nor announced, so polls that find
// nothing new do not fire onChange.
void BluetoothManager::set(const std::string& key, Phase phase) {
    auto it = phase_.find(key);
    if (it != phase_.end() && it->second == phase)
        return;
    phase_[key] = std::move(phase);
    if (onChange)
        onChange();
}

void BluetoothManager::start() {
    // The poll marks a start too: a refused connect registration must not stack a second poll.
    if (connectNote_ || poll_)
        return;
    auto alive = token_.weak();
    connectNote_ = bluetooth_.registerForConnectNotifications(
        [this, alive](BluetoothNotification& note, BluetoothDeviceRef device) {
            if (LifetimeToken::alive(alive))
                deviceConnected(note, device);
        });
    poll_ = dispatch_.every(30.0, 10.0, [this, alive] {
        if (LifetimeToken::alive(alive))
            refresh();
    });
    sleepObserver_ = power_.observeWillSleep([this, alive] {
        if (LifetimeToken::alive(alive))
            willSleep();
    });
    wakeObserver_ = power_.observeDidWake([this, alive] {
        if (LifetimeToken::alive(alive))
            didWake();
    });
    // One refresh now, so phases are known before the first poll tick.
    refresh();
}

// Clicks during connecting or disconnecting are ignored. A connected device is disconnected unless
// it is saved as connectOnly. A disconnected, failed or unknown device starts a fresh user connect
// at attempt 1.
void BluetoothManager::toggle(const std::string& address) {
    auto key = normalizedAddress(address);
    bool present = false;
    switch (kindOf(key, present)) {
    case Phase::Kind::connecting:
    case Phase::Kind::disconnecting:
        return;
    case Phase::Kind::connected:
        for (const auto& d : saved_()) {
            if (normalizedAddress(d.address) != key)
                continue;
            // A connectOnly headphone never disconnects on a toggle; it reports onConnected with
            // the user reason again instead.
            if (d.connectOnly) {
                if (onConnected)
                    onConnected(key, ConnectReason::user);
                return;
            }
            break;
        }
        disconnect(key);
        return;
    case Phase::Kind::disconnected:
    case Phase::Kind::failed:
        break;
    }
    connect(key, ConnectReason::user, 1);
}

// The phase becomes connecting before the work is queued, so toggle ignores further clicks and
// refresh leaves the key alone until connectResult decides.
void BluetoothManager::connect(const std::string& address, ConnectReason reason, int attempt,
                               std::function<void(bool)> completion) {
    auto key = normalizedAddress(address);
    set(key, Phase::connecting());
    Log::info("connecting " + key + " (" + caseName(reason) + ", attempt " + std::to_string(attempt) + ")");
    auto alive = token_.weak();
    // The background block reaches the platform only through these references; `this` is used only
    // in the main-queue block, after the token check.
    Bluetooth& bluetooth = bluetooth_;
    Dispatch& dispatch = dispatch_;
    queue_->async([this, alive, &bluetooth, &dispatch, key, reason, attempt, completion]() mutable {
        auto device = bluetooth.deviceWithAddressString(key);
        std::optional<IOReturn> status;
        // An already connected device counts as success without opening it. No device object
        // leaves status empty, which connectResult reports as an unknown device.
        if (device)
            status = device->isConnected() ? ioreturn::success : device->openConnection();
        dispatch.async([this, alive, key, reason, attempt, completion = std::move(completion), status,
                        device]() mutable {
            if (LifetimeToken::alive(alive))
                connectResult(key, reason, attempt, std::move(completion), status, device);
        });
    });
}

// Empty status fails at once. Success registers for the disconnect, marks the device connected and
// starts fast polling. A failure retries while attempts remain, and otherwise records the
// described error.
void BluetoothManager::connectResult(const std::string& key, ConnectReason reason, int attempt,
                                     std::function<void(bool)> completion, std::optional<IOReturn> status,
                                     BluetoothDeviceRef device) {
    if (!status) {
        set(key, Phase::failed("Unknown device"));
        if (completion)
            completion(false);
        return;
    }
    if (*status == ioreturn::success) {
        // Only when no registration is held, so reconnecting the same device does not stack a
        // second disconnect notification.
        if (!disconnectNotes_.count(key))
            registerDisconnect(key, device);
        set(key, Phase::connected());
        pollFast();
        if (onConnected)
            onConnected(key, reason);
        if (completion)
            completion(true);
        return;
    }
    // Example for a user connect: attempt 1 fails and 1 < 2, so attempt 2 runs after 1.5 s; if
    // that fails, 2 < 2 is false and the phase becomes failed. The phase stays connecting while
    // the retry waits.
    if (attempt < attemptsFor(reason)) {
        auto alive = token_.weak();
        dispatch_.after(delayBefore(reason, attempt + 1),
                        [this, alive, key, reason, attempt, completion = std::move(completion)] {
                            if (LifetimeToken::alive(alive))
                                connect(key, reason, attempt + 1, completion);
                        });
        return;
    }
    Log::info("connect failed for " + key + ": " + hex(*status));
    set(key, Phase::failed(describe(*status)));
    pollFast();
    if (completion)
        completion(false);
}

// A refused registration erases the key, so the next success, poll or connect notification tries
// again, because each of them checks for an existing entry first.
void BluetoothManager::registerDisconnect(const std::string& key, const BluetoothDeviceRef& device) {
    if (!device)
        return;
    auto alive = token_.weak();
    auto note = device->registerForDisconnectNotification(
        [this, alive](BluetoothNotification& n, BluetoothDeviceRef d) {
            if (LifetimeToken::alive(alive))
                deviceDisconnected(n, d);
        });
    if (note)
        disconnectNotes_[key] = note;
    else
        disconnectNotes_.erase(key);
}

// Seen disconnected by a settle or a poll: that link's registration is spent, and a notification it still
// delivers late must not touch the next connection.
void BluetoothManager::markDisconnected(const std::string& key) {
    // Unregistering and erasing together keep disconnectNotes_ to live links only.
    if (auto it = disconnectNotes_.find(key); it != disconnectNotes_.end()) {
        it->second->unregister();
        disconnectNotes_.erase(it);
    }
    set(key, Phase::disconnected());
}

std::string BluetoothManager::describe(IOReturn status) {
    // Maps known statuses to user-facing text; any other status gives the generic message.
    if (status == ioreturn::offline || status == ioreturn::notReady)
        return "Bluetooth is off";
    if (status == ioreturn::timeout)
        return "The device did not answer";
    if (status == ioreturn::notFound || status == ioreturn::noDevice)
        return "The device is out of range";
    return "Could not connect";
}

// The phase is disconnecting until settle reads the device's real state. A missing device counts
// as a successful close, so settle still runs and ends that phase.
void BluetoothManager::disconnect(const std::string& address, std::function<void()> completion) {
    auto key = normalizedAddress(address);
    set(key, Phase::disconnecting());
    auto alive = token_.weak();
    Bluetooth& bluetooth = bluetooth_;
    Dispatch& dispatch = dispatch_;
    queue_->async([this, alive, &bluetooth, &dispatch, key, completion]() mutable {
        auto device = bluetooth.deviceWithAddressString(key);
        IOReturn status = device ? device->closeConnection() : ioreturn::success;
        // The completion runs even when the manager is gone; only the settle needs the manager.
        dispatch.async([this, alive, key, status, completion = std::move(completion)] {
            if (LifetimeToken::alive(alive)) {
                if (status != ioreturn::success)
                    Log::info("disconnect failed for " + key + ": " + hex(status));
                settle(key);
            }
            if (completion)
                completion();
        });
    });
}

// One second after a close, reads the hardware: connected again means connected, otherwise the
// link is marked disconnected. It then keeps polling fast for a while.
void BluetoothManager::settle(const std::string& key) {
    auto alive = token_.weak();
    dispatch_.after(1.0, [this, alive, key] {
        if (!LifetimeToken::alive(alive))
            return;
        auto device = bluetooth_.deviceWithAddressString(key);
        if (!device) {
            // A device that no object can be made for was never connected: leave `disconnecting`, or
            // every later click on it would be ignored.
            bool present = false;
            // Only a key that is really in the map as disconnecting is ended; an absent key stays
            // absent.
            if (kindOf(key, present) == Phase::Kind::disconnecting && present) {
                set(key, Phase::disconnected());
                if (onDisconnected)
                    onDisconnected(key);
            }
            return;
        }
        // A connect started since the close owns the phase; only its result may end `connecting`.
        bool present = false;
        if (kindOf(key, present) != Phase::Kind::connecting) {
            if (device->isConnected()) {
                set(key, Phase::connected());
            } else {
                markDisconnected(key);
                if (onDisconnected)
                    onDisconnected(key);
            }
        }
        pollFast();
    });
}

// Each call moves the end of the window to 10 s from now, but only one timer runs. Example: a
// connect at t=0 and a settle at t=4 keep the fast poll going until about t=14.
void BluetoothManager::pollFast() {
    fastPollUntil_ = dispatch_.now() + 10.0;
    if (fastPoll_)
        return;
    auto alive = token_.weak();
    fastPoll_ = dispatch_.every(1.0, 0.2, [this, alive] {
        if (!LifetimeToken::alive(alive))
            return;
        refresh();
        // The timer cancels itself on its first tick past the deadline, after one last refresh.
        if (dispatch_.now() > fastPollUntil_ && fastPoll_) {
            fastPoll_->cancel();
            fastPoll_.reset();
        }
    });
}

void BluetoothManager::refresh() {
    auto saved = saved_();
    // With no saved devices, phases are left as they are.
    if (saved.empty())
        return;
    for (const auto& d : saved) {
        auto key = normalizedAddress(d.address);
        auto device = bluetooth_.deviceWithAddressString(key);
        if (!device) {
            // Unpaired while connected: its link is gone with it.
            bool present = false;
            if (kindOf(key, present) == Phase::Kind::connected && present) {
                markDisconnected(key);
                if (onDisconnected)
                    onDisconnected(key);
            }
            continue;
        }
        bool connected = device->isConnected();
        // This also covers devices connected outside the app, so their later disconnect is heard.
        if (connected && !disconnectNotes_.count(key))
            registerDisconnect(key, device);
        bool present = false;
        switch (kindOf(key, present)) {
        case Phase::Kind::disconnected:
        case Phase::Kind::failed:
            // A connection made elsewhere is reported as external. An unseen, unconnected device
            // gets a disconnected entry, so each saved device that has a device object is in the
            // map after a refresh.
            if (connected) {
                set(key, Phase::connected());
                if (onConnected)
                    onConnected(key, ConnectReason::external);
            } else if (!present) {
                set(key, Phase::disconnected());
            }
            break;
        case Phase::Kind::connected:
            if (!connected) {
                markDisconnected(key);
                if (onDisconnected)
                    onDisconnected(key);
            }
            break;
        // These phases belong to connectResult and settle; a poll in between would race them.
        case Phase::Kind::connecting:
        case Phase::Kind::disconnecting:
            break;
        }
    }
}

std::optional<std::string> BluetoothManager::keyOf(const BluetoothDeviceRef& device) {
    auto address = device ? device->addressString() : std::nullopt;
    if (!address)
        return std::nullopt;
    return normalizedAddress(*address);
}

// Acts only on saved devices. A key already connecting is left for connectResult, and one already
// connected is not announced twice.
void BluetoothManager::deviceConnected(BluetoothNotification&, const BluetoothDeviceRef& device) {
    auto found = keyOf(device);
    if (!found)
        return;
    const auto& key = *found;
    auto saved = saved_();
    bool isSaved = false;
    // Scans the whole list; true once any saved address normalises to this key.
    for (const auto& d : saved)
        isSaved = isSaved || normalizedAddress(d.address) == key;
    if (!isSaved)
        return;
    if (!disconnectNotes_.count(key))
        registerDisconnect(key, device);
    bool present = false;
    auto kind = kindOf(key, present);
    if (present && (kind == Phase::Kind::connecting || kind == Phase::Kind::connected))
        return;
    set(key, Phase::connected());
    if (onConnected)
        onConnected(key, ConnectReason::external);
}

void BluetoothManager::deviceDisconnected(BluetoothNotification& note, const BluetoothDeviceRef& device) {
    auto found = keyOf(device);
    if (!found)
        return;
    const auto& key = *found;
    // Each registration is used once; it is unregistered before the staleness check, so even a
    // stale one is dropped.
    note.unregister();
    // A late notification of a registration already given up speaks of a link that is gone; the device
    // may be connected again since.
    auto it = disconnectNotes_.find(key);
    if (it == disconnectNotes_.end() || it->second.get() != &note)
        return;
    disconnectNotes_.erase(it);
    bool present = false;
    auto kind = kindOf(key, present);
    // A new connect owns a connecting key, and a disconnected key was already announced, so
    // neither gets a second onDisconnected.
    if (present && (kind == Phase::Kind::connecting || kind == Phase::Kind::disconnected))
        return;
    set(key, Phase::disconnected());
    if (onDisconnected)
        onDisconnected(key);
}

void BluetoothManager::willSleep() {
    // Drops a pending wake pass, so a connect scheduled before sleep does not fire after it.
    if (wakeWork_) {
        wakeWork_->cancel();
        wakeWork_.reset();
    }
    for (const auto& d : saved_()) {
        if (!d.disconnectOnSleep)
            continue;
        bool present = false;
        // Only devices marked disconnectOnSleep that are known as connected are closed.
        if (kindOf(normalizedAddress(d.address), present) != Phase::Kind::connected || !present)
            continue;
        Log::info("disconnecting " + d.name + " for sleep");
        auto address = d.address;
        // The lookup uses the stored address with colons replaced by dashes, not the normalised
        // key.
        std::replace(address.begin(), address.end(), ':', '-');
        // On the main thread, so that the close is done before the system sleeps.
        if (auto device = bluetooth_.deviceWithAddressString(address))
            device->closeConnection();
    }
}

void BluetoothManager::didWake() {
    auto alive = token_.weak();
    // After 3 s, a refresh brings the phases in line with the hardware; then each connectOnWake
    // device that is neither connected nor connecting gets a wake connect chain with up to four
    // attempts.
    wakeWork_ = dispatch_.after(3.0, [this, alive] {
        if (!LifetimeToken::alive(alive))
            return;
        refresh();
        for (const auto& d : saved_()) {
            if (!d.connectOnWake)
                continue;
            auto key = normalizedAddress(d.address);
            bool present = false;
            auto kind = kindOf(key, present);
            if (present && kind == Phase::Kind::connected)
                continue;
            // A connect already under way finishes on its own; a second chain would start the output
            // switcher twice.
            if (present && kind == Phase::Kind::connecting)
                continue;
            connect(key, ConnectReason::wake, 1);
        }
    });
}

// Empty when the platform returns no list. Only devices with an address and a major class of 4 are
// kept, and the name falls back to the address.
std::vector<BluetoothManager::Paired> BluetoothManager::pairedAudioDevices() {
    std::vector<Paired> out;
    auto devices = bluetooth_.pairedDevices();
    if (!devices)
        return out;
    for (const auto& device : *devices) {
        if (!device)
            continue;
        auto address = device->addressString();
        if (!address || device->deviceClassMajor() != 4)
            continue;
        out.push_back(
            {normalizedAddress(*address), device->name().value_or(*address), device->isConnected()});
    }
    return out;
}

} // namespace tw
