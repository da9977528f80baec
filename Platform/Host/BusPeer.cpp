#include "BusPeer.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QStringList>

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

std::vector<std::string> nameOwners(QDBusConnection bus, const std::string& name) {
    QDBusReply<QStringList> reply =
        bus.call(daemonCall("ListQueuedOwners", name), QDBus::Block, daemonTimeoutMs);
    std::vector<std::string> found;
    if (reply.isValid())
        for (const auto& owner : reply.value())
            found.push_back(owner.toStdString());
    return found;
}

std::optional<unsigned> processOf(QDBusConnection bus, const std::string& uniqueName) {
    QDBusReply<uint> reply =
        bus.call(daemonCall("GetConnectionUnixProcessID", uniqueName), QDBus::Block, daemonTimeoutMs);
    return reply.isValid() ? std::optional<unsigned>(reply.value()) : std::nullopt;
}

} // namespace tw::host
