/*
 * Wraps three queries to the bus daemon, each built by daemonCall with one string argument.
 * askUnixUser asks asynchronously and reports through a watcher parented to the caller's object,
 * while `owners` and `processID` block for at most daemonTimeoutMs.
 */
#include "DBusPeers.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QObject>
#include <QStringList>

namespace tw::host::DBusPeers {

namespace {
constexpr const char* daemonName = "org.freedesktop.DBus";
constexpr const char* daemonPath = "/org/freedesktop/DBus";
// The daemon answers at once; a hung one must not hold the main thread long.
constexpr int daemonTimeoutMs = 2000;

QDBusMessage daemonCall(const char* method, const std::string& argument) {
    auto call = QDBusMessage::createMethodCall(daemonName, daemonPath, daemonName, method);
    call << QString::fromStdString(argument);
    return call;
}
} // namespace

void askUnixUser(QDBusConnection bus, QObject* owner, const std::string& uniqueName,
                 std::function<void(std::optional<unsigned>)> answer) {
    // The reply's watcher belongs to `owner`, so no answer arrives after it is gone.
    auto* watcher =
        new QDBusPendingCallWatcher(bus.asyncCall(daemonCall("GetConnectionUnixUser", uniqueName)), owner);
    // The watcher's parent and the connection's context are both `owner`, so destroying `owner`
    // deletes the watcher and removes the lambda.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, owner,
                     [answer = std::move(answer)](QDBusPendingCallWatcher* w) {
                         QDBusPendingReply<uint> reply = *w;
                         // deleteLater is used because the watcher is still emitting `finished`.
                         w->deleteLater();
                         // An error reply or a timeout leaves the reply invalid, which yields
                         // none.
                         answer(reply.isValid() ? std::optional<unsigned>(reply.value()) : std::nullopt);
                     });
}

std::vector<std::string> owners(QDBusConnection bus, const std::string& name) {
    QDBusReply<QStringList> reply =
        bus.call(daemonCall("ListQueuedOwners", name), QDBus::Block, daemonTimeoutMs);
    std::vector<std::string> found;
    // Any failure, including a timeout, gives an empty list, the same result as a name with no
    // owner.
    if (reply.isValid())
        for (const auto& owner : reply.value())
            found.push_back(owner.toStdString());
    return found;
}

std::optional<unsigned> processID(QDBusConnection bus, const std::string& uniqueName) {
    QDBusReply<uint> reply =
        bus.call(daemonCall("GetConnectionUnixProcessID", uniqueName), QDBus::Block, daemonTimeoutMs);
    return reply.isValid() ? std::optional<unsigned>(reply.value()) : std::nullopt;
}

} // namespace tw::host::DBusPeers
