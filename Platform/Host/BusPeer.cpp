#include "BusPeer.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace tw::host {

void askUnixUser(QDBusConnection bus, const QString& uniqueName, QObject* owner,
                 std::function<void(std::optional<unsigned>)> answer) {
    auto call = QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                               "org.freedesktop.DBus", "GetConnectionUnixUser");
    call << uniqueName;
    // The watcher belongs to the owner, so no answer arrives after the owner is gone.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), owner);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, owner,
                     [answer = std::move(answer)](QDBusPendingCallWatcher* w) {
                         QDBusPendingReply<uint> reply = *w;
                         w->deleteLater();
                         answer(reply.isValid() ? std::optional<unsigned>(reply.value()) : std::nullopt);
                     });
}

} // namespace tw::host
