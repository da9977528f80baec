#pragma once

#include "Platform/Dispatch.h"
#include "Platform/Notifications.h"

#include <map>
#include <memory>
#include <vector>

namespace tw::sim {

// The bus that carries distributed notifications between the simulated programs of one test. Each program
// has its own endpoint (a DistributedNotificationCenter) with its own dispatch and Unix user.
class SimDistributedBus {
public:
    SimDistributedBus();
    // Every notification posted on the bus, by any endpoint, in order.
    struct Sent {
        DistributedNotification notification;
        unsigned senderUid;
    };
    const std::vector<Sent>& sent() const;
    void clearSent();

    class Endpoint;
    // An endpoint for a program running as `uid`, delivering on `dispatch`'s main queue.
    std::unique_ptr<DistributedNotificationCenter> endpoint(Dispatch& dispatch, unsigned uid = 1000);

private:
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace tw::sim
