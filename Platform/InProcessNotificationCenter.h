#pragma once

#include "Notifications.h"

namespace tw {

// In-process notifications for one program (real and simulated alike).
class InProcessNotificationCenter : public LocalNotificationCenter {
public:
    void post(const std::string& name, const std::string& object) override;
    ObserverTokenPtr observe(const std::string& name, Handler handler) override;
    std::size_t observerCount() const { return observers_.size(); }

private:
    ObserverList<Handler> observers_;
};

} // namespace tw
