#pragma once

#include "Platform/Power.h"

namespace tw::sim {

// The simulated Mac's sleep and wake. `sleep` runs the will-sleep handlers at once (the system waits for
// them) and then puts the machine's other facilities to sleep; `wake` wakes them and queues the did-wake
// handlers on the main queue.
class SimPower : public PowerNotifications {
public:
    explicit SimPower(Dispatch& dispatch);

    ObserverTokenPtr observeWillSleep(Work handler) override;
    ObserverTokenPtr observeDidWake(Work handler) override;

    void sleep();
    void wake();
    bool asleep() const { return asleep_; }
    // Will-sleep and did-wake handlers registered now.
    std::size_t observerCount() const { return observers_.size(); }
    // What the rest of the simulated Mac does as it sleeps and wakes (the World couples them).
    void setSystemHooks(Work sleeping, Work waking);

private:
    Dispatch& dispatch_;
    ObserverList<Work> observers_;
    Work sleeping_;
    Work waking_;
    bool asleep_ = false;
    LifetimeToken lifetime_;
};

} // namespace tw::sim
