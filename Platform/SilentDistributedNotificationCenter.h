#pragma once

#include "Notifications.h"

namespace tw {

// The distributed notifications of a run that must talk to no other program (the diagnosis on the
// command line): posts go nowhere and nothing ever arrives.
class SilentDistributedNotificationCenter : public DistributedNotificationCenter {
public:
    void post(const DistributedNotification&) override {}
    ObserverTokenPtr observe(const std::string& name, Handler handler) override {
        return observers_.add(name, std::move(handler));
    }

private:
    ObserverList<Handler> observers_;
};

} // namespace tw
