#pragma once

#include "Platform/Bluetooth.h"
#include "Platform/Dispatch.h"
#include "Platform/Notifications.h"

#include <memory>
#include <string>
#include <vector>

namespace tw {

// The Bluetooth privacy permission: holds Bluetooth work back until it is granted, makes the system ask
// the user, and announces every change of Bluetooth's state.
class BluetoothAccess {
public:
    static constexpr const char* changed = "Tonwell.bluetoothAccessChanged";

    // The platform interfaces must outlive the instance.
    BluetoothAccess(Bluetooth& bluetooth, Dispatch& dispatch, LocalNotificationCenter& notifications);
    BluetoothAccess(const BluetoothAccess&) = delete;
    BluetoothAccess& operator=(const BluetoothAccess&) = delete;

    // The one instance. Throws std::logic_error until one is installed.
    static BluetoothAccess& shared();
    static void install(std::unique_ptr<BluetoothAccess> instance);
    static void reset();

    BluetoothAuthorization authorization() const { return bluetooth_.authorization(); }
    bool isDenied() const;
    // At most this many actions wait; later ones are dropped (and logged) until the permission comes.
    static constexpr std::size_t maxWaiters = 32;

    // Runs `action` now when Bluetooth is allowed, else once it is. `key` names what the action does: while
    // one with the same key waits, another is not queued, so repeated settings changes, toggles and
    // hotkey presses during a refusal run once each when the permission comes, not in one long burst.
    void whenAllowed(std::string key, Work action);
    // Actions waiting for the permission.
    std::size_t waiting() const { return waiters_.size(); }
    // The central manager's state update, handed over to the main queue.
    void centralManagerDidUpdateState();

private:
    Bluetooth& bluetooth_;
    Dispatch& dispatch_;
    LocalNotificationCenter& notifications_;
    std::unique_ptr<BluetoothCentralManager> manager_;
    struct Waiter {
        std::string key;
        Work action;
    };
    std::vector<Waiter> waiters_;
    SerialQueueRef queue_;
    LifetimeToken token_;
};

} // namespace tw
