#pragma once

#include "Platform/ErrorSink.h"
#include "Platform/Notifications.h"

#include <QDBusConnection>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class QDBusMessage;

namespace tw::host {

namespace detail {
class NotificationReceiver;
}

// Distributed notifications as D-Bus signals on the session bus.
//
// Wire form: the broadcast signal `Notification` on path "/com/marbleford/tonwell/notifications", interface
// "com.marbleford.tonwell.DistributedNotification", with arguments (s name, b hasObject, s object,
// ay userInfo), where userInfo is the user-info dictionary as a binary property list (empty bytes for no
// user info).
//
// A signal is delivered only when the bus daemon reports that its sender runs as the same Unix user as
// this process (GetConnectionUnixUser, cached per unique connection name). Signals carry no credentials,
// so the daemon is asked when the signal is handled: a sender that has already left the bus by then
// cannot be checked and its notification is dropped. Observers run on the thread
// that created the centre (the main thread). The centre receives its own posts too.
class DBusDistributedNotificationCenter : public DistributedNotificationCenter {
public:
    // The Unix user of a connection by its unique bus name, or none when unknown.
    using UidLookup = std::function<std::optional<unsigned>(const std::string& uniqueName)>;

    static constexpr const char* path = "/com/marbleford/tonwell/notifications";
    static constexpr const char* interface = "com.marbleford.tonwell.DistributedNotification";
    static constexpr const char* member = "Notification";

    explicit DBusDistributedNotificationCenter(QDBusConnection connection = QDBusConnection::sessionBus(),
                                               ErrorSink errors = {}, UidLookup uidLookup = {});
    ~DBusDistributedNotificationCenter() override;

    void post(const DistributedNotification& notification) override;
    ObserverTokenPtr observe(const std::string& name, Handler handler) override;

    // True when a signal from `sender` may be delivered here.
    bool accepts(const std::string& sender);

private:
    friend class detail::NotificationReceiver;
    // Delivers a received signal to the observers of its name; false when it was dropped.
    bool receive(const QDBusMessage& message);

    QDBusConnection connection_;
    ErrorSink errors_;
    UidLookup uidLookup_;
    unsigned ownUid_;
    std::map<std::string, unsigned> uids_;
    ObserverList<Handler> observers_;
    std::unique_ptr<detail::NotificationReceiver> receiver_;
};

} // namespace tw::host
