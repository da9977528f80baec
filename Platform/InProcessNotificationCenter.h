#pragma once

#include "Notifications.h"

#include <memory>
#include <vector>

namespace tw {

// In-process notifications for one program (real and simulated alike).
class InProcessNotificationCenter : public LocalNotificationCenter {
public:
    void post(const std::string& name, const std::string& object) override;
    ObserverTokenPtr observe(const std::string& name, Handler handler) override;

    // Steering face: every notification posted, in order.
    struct Posted {
        std::string name;
        std::string object;
    };
    const std::vector<Posted>& posted() const { return posted_; }
    void clearPosted() { posted_.clear(); }

private:
    ObserverList<Handler> observers_;
    std::vector<Posted> posted_;
};

} // namespace tw
