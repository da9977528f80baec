#pragma once

#include "Platform/Dispatch.h"
#include "Platform/Notifications.h"

namespace tw {

// The workspace's sleep and wake notifications. Will-sleep handlers run on the main thread and finish
// before the system sleeps; did-wake handlers run on the main queue after the system woke.
class PowerNotifications {
public:
    virtual ~PowerNotifications() = default;
    [[nodiscard]] virtual ObserverTokenPtr observeWillSleep(Work handler) = 0;
    [[nodiscard]] virtual ObserverTokenPtr observeDidWake(Work handler) = 0;
};

} // namespace tw
