/*
 * Accepts `Quit` calls through QuitReceiver, which passes the caller's unique name to `received`.
 * `received` asks `uidLookup_` for the caller's Unix user and calls `quit_` only when it equals
 * this process's user. The `alive_` flag drops answers that arrive after destruction, and
 * `request` sends the call without waiting.
 */
#include "DBusQuitRequests.h"

#include "BusPeer.h"

#include <QDBusMessage>
#include <QObject>
#include <unistd.h>

namespace tw::host {

namespace detail {
class QuitReceiver : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.marbleford.tonwell.Application")
public:
    explicit QuitReceiver(DBusQuitRequests& owner) : owner_(owner) {}

public slots:
    Q_SCRIPTABLE Q_NOREPLY void Quit(const QDBusMessage& call) {
        owner_.received(call.service().toStdString());
    }

private:
    DBusQuitRequests& owner_;
};
} // namespace detail

DBusQuitRequests::DBusQuitRequests(QDBusConnection connection, std::function<void()> quit, ErrorSink errors,
                                   UidLookup uidLookup)
    : connection_(std::move(connection)), quit_(std::move(quit)), errors_(std::move(errors)),
      uidLookup_(std::move(uidLookup)), receiver_(std::make_unique<detail::QuitReceiver>(*this)) {
    if (!uidLookup_) {
        QDBusConnection bus = connection_;
        QObject* owner = receiver_.get();
        uidLookup_ = [bus, owner](const std::string& name, auto answer) {
            askUnixUser(bus, QString::fromStdString(name), owner, std::move(answer));
        };
    }
    if (!connection_.isConnected() ||
        !connection_.registerObject(path, receiver_.get(), QDBusConnection::ExportScriptableSlots))
        errors_("quit requests unavailable: " + connection_.lastError().message().toStdString());
}

DBusQuitRequests::~DBusQuitRequests() {
    *alive_ = false;
    if (connection_.isConnected())
        connection_.unregisterObject(path);
}

void DBusQuitRequests::received(const std::string& caller) {
    // A call without a sender name cannot be checked, so it is dropped.
    if (caller.empty())
        return;
    uidLookup_(caller, [this, alive = std::weak_ptr<bool>(alive_), caller](std::optional<unsigned> uid) {
        auto a = alive.lock();
        if (!a || !*a)
            return;
        // A failed lookup (none) is treated the same as another user.
        if (uid && *uid == ::getuid())
            quit_();
        else
            errors_("quit request from " + caller + " ignored: it runs as another user");
    });
}

bool DBusQuitRequests::request(QDBusConnection connection, const std::string& uniqueName) {
    auto call = QDBusMessage::createMethodCall(QString::fromStdString(uniqueName), path, interface, member);
    // The daemon will not start a program to receive the request, so a quit sent when nothing runs
    // does nothing.
    call.setAutoStartService(false);
    return connection.send(call);
}

} // namespace tw::host

#include "DBusQuitRequests.moc"
