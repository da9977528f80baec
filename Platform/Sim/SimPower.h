#pragma once

#include "Platform/Power.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace tw::sim {

// The simulated Mac's sleep and wake. `sleep` runs the will-sleep handlers at once (the system waits for
// them); `wake` queues the did-wake handlers on the main queue.
class SimPower : public PowerNotifications {
public:
    explicit SimPower(Dispatch& dispatch);

    ObserverTokenPtr observeWillSleep(Work handler) override;
    ObserverTokenPtr observeDidWake(Work handler) override;

    void sleep();
    void wake();
    bool asleep() const { return asleep_; }

private:
    struct Registry {
        struct Observer {
            std::uint64_t id;
            bool wake;
            Work handler;
        };
        std::vector<Observer> observers;
        std::uint64_t nextId = 1;
    };
    ObserverTokenPtr add(bool wake, Work handler);
    void run(bool wake);

    Dispatch& dispatch_;
    std::shared_ptr<Registry> registry_ = std::make_shared<Registry>();
    bool asleep_ = false;
};

} // namespace tw::sim
