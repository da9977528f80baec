#pragma once

#include "Platform/ErrorSink.h"
#include "Platform/Notifications.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace tw::host {

namespace detail {
class NotificationReceiver;
}

struct DBusCenterOptions {
    // Finds the Unix user of a connection by its unique bus name and calls `answer` on the centre's thread
    // with it, or with none when unknown. May answer later.
    using UidLookup = std::function<void(const std::string& uniqueName,
                                         std::function<void(std::optional<unsigned>)> answer)>;

    // The bus name whose centre confirms this centre's posts; none for no confirmation.
    std::string confirmWith;
    std::chrono::milliseconds confirmTimeout{2000};
    // Asks the bus daemon when none is given.
    UidLookup uidLookup;
};

// Distributed notifications as D-Bus signals on the session bus.
//
// Wire form: the broadcast signal `Notification` on path "/com/marbleford/tonwell/notifications", interface
// "com.marbleford.tonwell.DistributedNotification", with arguments (s name, b hasObject, s object,
// a{sv} userInfo). User-info values travel as D-Bus's own types, which the bus daemon validates: b Boolean,
// x integer, d real, s string, ay data, (x) date in microseconds since 1970, av array, a{sv} dictionary. A
// signal holding any other type or a date the system clock cannot hold, nested deeper than `maxDepth`, or
// with more than `maxValues` values or `maxBytes` of strings and data is dropped; a post beyond them is not
// sent.
//
// A signal is delivered only when the bus daemon says that its sender runs as the same Unix user as this
// process. The daemon is asked without blocking; a sender's signals wait, in order, for its answer, and the
// answer is kept until the sender's name leaves the bus. Observers run on the thread that created the
// centre (the main thread). The centre receives its own posts too.
//
// A sender that quits right after posting would be gone before the daemon can vouch for it. So a centre
// given `confirmWith` (a bus name) follows each post with a `Confirm` call to that name, which the
// receiving centre answers once every signal that caller sent before has been delivered or dropped; the
// destructor waits for the answers (each at most `confirmTimeout`), keeping the poster on the bus until
// then.
class DBusDistributedNotificationCenter : public DistributedNotificationCenter {
public:
    using UidLookup = DBusCenterOptions::UidLookup;
    using Options = DBusCenterOptions;

    static constexpr const char* path = "/com/marbleford/tonwell/notifications";
    static constexpr const char* interface = "com.marbleford.tonwell.DistributedNotification";
    static constexpr const char* member = "Notification";
    static constexpr int maxDepth = 16; // well inside what the bus daemon lets through
    static constexpr int maxValues = 1024;
    static constexpr std::size_t maxBytes = 64 * 1024;

    explicit DBusDistributedNotificationCenter(QDBusConnection connection = QDBusConnection::sessionBus(),
                                               ErrorSink errors = {}, Options options = {});
    ~DBusDistributedNotificationCenter() override;

    void post(const DistributedNotification& notification) override;
    ObserverTokenPtr observe(const std::string& name, Handler handler) override;

    // Senders whose Unix user is known or being asked; each is forgotten when it leaves the bus.
    std::size_t knownSenders() const { return senders_.size(); }

private:
    friend class detail::NotificationReceiver;

    struct Sender {
        std::optional<unsigned> uid;
        bool asking = false;
        bool gone = false;                  // left the bus while asking: forgotten after the answer
        std::vector<QDBusMessage> waiting;  // signals, in arrival order, until the answer
        std::vector<QDBusMessage> confirms; // `Confirm` calls to answer once `waiting` is empty
    };

    void receive(const QDBusMessage& message);
    void confirm(const QDBusMessage& call);
    void senderLeft(const std::string& name);
    void ask(const std::string& name);
    void answered(const std::string& name, std::optional<unsigned> uid);
    // Delivers a checked signal to the observers of its name, or drops it when malformed.
    void deliver(const QDBusMessage& message);

    QDBusConnection connection_;
    ErrorSink errors_;
    Options options_;
    unsigned ownUid_;
    std::map<std::string, Sender> senders_;
    std::vector<QDBusPendingCall> confirmations_;
    ObserverList<Handler> observers_;
    std::unique_ptr<detail::NotificationReceiver> receiver_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace tw::host
