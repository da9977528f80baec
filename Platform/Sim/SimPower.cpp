/*
 * sleep notifies the will-sleep observers synchronously, then marks the machine asleep and runs
 * the sleeping hook. wake reverses this order: it runs the waking hook at once and queues the
 * did-wake notification.
 */
#include "SimPower.h"

namespace tw::sim {

namespace {
const std::string willSleep = "willSleep";
const std::string didWake = "didWake";
} // namespace

SimPower::SimPower(Dispatch& dispatch) : dispatch_(dispatch) {}

ObserverTokenPtr SimPower::observeWillSleep(Work handler) {
    return observers_.add(willSleep, std::move(handler));
}

ObserverTokenPtr SimPower::observeDidWake(Work handler) {
    return observers_.add(didWake, std::move(handler));
}

void SimPower::setSystemHooks(Work sleeping, Work waking) {
    sleeping_ = std::move(sleeping);
    waking_ = std::move(waking);
}

void SimPower::sleep() {
    observers_.notify(willSleep);
    asleep_ = true;
    if (sleeping_)
        sleeping_();
}

// The system may report wake more than once (a dark wake, then the full one).
void SimPower::wake() {
    asleep_ = false;
    if (waking_)
        waking_();
    // Each wake queues its own notification, which is dropped if this object is gone before the
    // queue runs it.
    dispatch_.async([this, alive = lifetime_.weak()] {
        if (LifetimeToken::alive(alive))
            observers_.notify(didWake);
    });
}

} // namespace tw::sim
