#include "BluetoothAccess.h"

#include "Core/Log.h"

#include <algorithm>
#include <stdexcept>

namespace tw {

namespace {
std::unique_ptr<BluetoothAccess>& instance() {
    static std::unique_ptr<BluetoothAccess> shared;
    return shared;
}
} // namespace

BluetoothAccess::BluetoothAccess(Bluetooth& bluetooth, Dispatch& dispatch,
                                 LocalNotificationCenter& notifications)
    : bluetooth_(bluetooth), dispatch_(dispatch), notifications_(notifications),
      queue_(dispatch.queue("tonwell.bluetooth.access")) {}

BluetoothAccess& BluetoothAccess::shared() {
    if (!instance())
        throw std::logic_error("BluetoothAccess used before install");
    return *instance();
}

void BluetoothAccess::install(std::unique_ptr<BluetoothAccess> access) {
    instance() = std::move(access);
}

void BluetoothAccess::reset() {
    instance().reset();
}

bool BluetoothAccess::isDenied() const {
    auto a = authorization();
    return a == BluetoothAuthorization::denied || a == BluetoothAuthorization::restricted;
}

void BluetoothAccess::whenAllowed(std::string key, Work action) {
    if (authorization() == BluetoothAuthorization::allowedAlways) {
        action();
        return;
    }
    if (std::ranges::any_of(waiters_, [&key](const Waiter& w) { return w.key == key; })) {
        // The same work already waits, in its place; running it twice would only repeat it.
    } else if (waiters_.size() >= maxWaiters) {
        Log::info("bluetooth access: " + std::to_string(waiters_.size()) + " actions wait already; dropped " +
                  key);
    } else {
        waiters_.push_back({std::move(key), std::move(action)});
    }
    if (manager_)
        return;
    auto alive = token_.weak();
    Dispatch& dispatch = dispatch_;
    // No power alert: the user is never asked to switch Bluetooth on. The update arrives on the access
    // queue, where this object may be going away: nothing of it is touched before the main queue.
    manager_ = bluetooth_.makeCentralManager(queue_, false, [this, alive, &dispatch] {
        dispatch.async([this, alive] {
            if (LifetimeToken::alive(alive))
                centralManagerDidUpdateState();
        });
    });
}

void BluetoothAccess::centralManagerDidUpdateState() {
    notifications_.post(changed, "");
    if (authorization() != BluetoothAuthorization::allowedAlways)
        return;
    auto taken = std::move(waiters_);
    waiters_.clear();
    for (auto& waiter : taken)
        waiter.action();
}

} // namespace tw
