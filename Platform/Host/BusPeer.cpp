/*
 * Asks the bus daemon about connections: one blocking query of a name's owners, capped at 2 s, and
 * three non-blocking queries that share the helper askDaemon. askDaemon sends the method call
 * asynchronously and hands the typed reply to `answer`, or none when the reply is an error or not
 * valid. Each answer travels through a watcher parented to the caller's `owner`, so destroying the
 * owner also drops any answer still on its way.
 */
#include "BusPeer.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QStringList>

namespace tw::host {

namespace {
// `T` must be the type the daemon returns for `method`; otherwise the pending reply is not valid
// and `answer` receives none.
template <typename T>
void askDaemon(QDBusConnection& bus, const char* method, const QString& argument, QObject* owner,
               std::function<void(std::optional<T>)> answer) {
    auto call = QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                               "org.freedesktop.DBus", method);
    call << argument;
    // The watcher belongs to the owner, so no answer arrives after the owner is gone.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), owner);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, owner,
                     [answer = std::move(answer)](QDBusPendingCallWatcher* w) {
                         QDBusPendingReply<T> reply = *w;
                         // deleteLater, not delete: the watcher is still emitting its own finished
                         // signal here, and it is freed once control returns to the event loop.
                         w->deleteLater();
                         answer(reply.isValid() ? std::optional<T>(reply.value()) : std::nullopt);
                     });
}
} // namespace

std::vector<std::string> nameOwners(QDBusConnection bus, const std::string& name) {
    auto call = QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                               "org.freedesktop.DBus", "ListQueuedOwners");
    call << QString::fromStdString(name);
    // The daemon answers at once; a hung one must not hold the start long.
    QDBusReply<QStringList> reply = bus.call(call, QDBus::Block, 2000);
    std::vector<std::string> found;
    if (reply.isValid())
        for (const auto& owner : reply.value())
            found.push_back(owner.toStdString());
    return found;
}

void askUnixUser(QDBusConnection bus, const QString& uniqueName, QObject* owner,
                 std::function<void(std::optional<unsigned>)> answer) {
    // Qt's uint is unsigned int, so this answer type matches askDaemon's std::optional<T> exactly.
    askDaemon<uint>(bus, "GetConnectionUnixUser", uniqueName, owner, std::move(answer));
}

void askProcessID(QDBusConnection bus, const QString& uniqueName, QObject* owner,
                  std::function<void(std::optional<unsigned>)> answer) {
    askDaemon<uint>(bus, "GetConnectionUnixProcessID", uniqueName, owner, std::move(answer));
}

void askNameOwners(QDBusConnection bus, const QString& name, QObject* owner,
                   std::function<void(std::vector<std::string>)> answer) {
    askDaemon<QStringList>(bus, "ListQueuedOwners", name, owner,
                           [answer = std::move(answer)](std::optional<QStringList> owners) {
                               std::vector<std::string> found;
                               // A failed call is treated as an empty owner list, so the caller
                               // cannot tell a silent daemon from an unowned name.
                               for (const auto& o : owners.value_or(QStringList()))
                                   found.push_back(o.toStdString());
                               answer(std::move(found));
                           });
}

} // namespace tw::host
