#pragma once

#include "PlistValue.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tw {

// Keeps an observer registered for as long as it lives.
class ObserverToken {
public:
    virtual ~ObserverToken() = default;
};
using ObserverTokenPtr = std::unique_ptr<ObserverToken>;

// An ObserverToken that runs `remove` on destruction while the registry it belongs to still exists.
namespace detail {
class RegistryToken : public ObserverToken {
public:
    RegistryToken(std::weak_ptr<void> registry, std::function<void()> remove)
        : registry_(std::move(registry)), remove_(std::move(remove)) {}
    ~RegistryToken() override {
        if (!registry_.expired())
            remove_();
    }

private:
    std::weak_ptr<void> registry_;
    std::function<void()> remove_;
};
} // namespace detail

// In-process notifications, delivered synchronously on the posting thread.
class LocalNotificationCenter {
public:
    using Handler = std::function<void(const std::string& name, const std::string& object)>;
    virtual ~LocalNotificationCenter() = default;
    virtual void post(const std::string& name, const std::string& object) = 0;
    [[nodiscard]] virtual ObserverTokenPtr observe(const std::string& name, Handler handler) = 0;
};

// A notification between programs of the same user.
struct DistributedNotification {
    std::string name;
    std::optional<std::string> object;
    PlistDictionary userInfo;
};

// Notifications between processes. Delivered on the main queue of the receiving process; a notification
// sent by another Unix user never arrives.
class DistributedNotificationCenter {
public:
    using Handler = std::function<void(const DistributedNotification&)>;
    virtual ~DistributedNotificationCenter() = default;
    virtual void post(const DistributedNotification& notification) = 0;
    [[nodiscard]] virtual ObserverTokenPtr observe(const std::string& name, Handler handler) = 0;
};

} // namespace tw
