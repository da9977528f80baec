/*
 * Receives Quit and Reopen method calls on an exported D-Bus object and runs the matching handler
 * only once an asynchronous Unix-user lookup shows the caller runs as this process's user.
 * ApplicationReceiver forwards each call to `received`. That method asks `uidLookup_`, by default
 * the bus daemon with the receiver as owner. The answer checks the shared `alive_` flag before
 * touching the object, since it may arrive later. Static helpers send the same requests from
 * another process: Quit without waiting, Reopen waiting for the reply, plus a Queued signal.
 */
#include "DBusApplicationRequests.h"

#include "BusPeer.h"

#include <QDBusMessage>
#include <QObject>
#include <unistd.h>

namespace tw::host {

namespace detail {
class ApplicationReceiver : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.marbleford.tonwell.Application")
public:
    explicit ApplicationReceiver(DBusApplicationRequests& owner) : owner_(owner) {}

public slots:
    // Q_NOREPLY sends the caller no reply, which is why requestQuit only sends and never waits. Qt
    // fills the QDBusMessage parameter with the incoming call, and it is not part of the method's
    // D-Bus signature.
    Q_SCRIPTABLE Q_NOREPLY void Quit(const QDBusMessage& call) {
        owner_.received(call.service().toStdString(), DBusApplicationRequests::Request::quit);
    }
    // Replied to at once, so that a caller about to end knows the request arrived.
    Q_SCRIPTABLE void Reopen(const QDBusMessage& call) {
        owner_.received(call.service().toStdString(), DBusApplicationRequests::Request::reopen);
    }

private:
    DBusApplicationRequests& owner_;
};
} // namespace detail

DBusApplicationRequests::DBusApplicationRequests(QDBusConnection connection, std::function<void()> quit,
                                                 ErrorSink errors, UidLookup uidLookup)
    : connection_(std::move(connection)), quit_(std::move(quit)), errors_(std::move(errors)),
      uidLookup_(std::move(uidLookup)), receiver_(std::make_unique<detail::ApplicationReceiver>(*this)) {
    // The default lookup uses the receiver as the watcher owner, so lookups still pending when
    // `receiver_` is destroyed with this object never answer.
    if (!uidLookup_) {
        QDBusConnection bus = connection_;
        QObject* owner = receiver_.get();
        uidLookup_ = [bus, owner](const std::string& name, auto answer) {
            askUnixUser(bus, QString::fromStdString(name), owner, std::move(answer));
        };
    }
    // A failed registration is only reported: the object is still built, and it just receives no
    // requests.
    if (!connection_.isConnected() ||
        !connection_.registerObject(path, receiver_.get(), QDBusConnection::ExportScriptableSlots))
        errors_("application requests unavailable: " + connection_.lastError().message().toStdString());
}

DBusApplicationRequests::~DBusApplicationRequests() {
    *alive_ = false;
    if (connection_.isConnected())
        connection_.unregisterObject(path);
}

void DBusApplicationRequests::received(const std::string& caller, Request request) {
    // Without a sender name there is nothing to look up, so the request is silently dropped.
    if (caller.empty())
        return;
    uidLookup_(
        caller, [this, alive = std::weak_ptr<bool>(alive_), caller, request](std::optional<unsigned> uid) {
            auto a = alive.lock();
            if (!a || !*a)
                return;
            const char* what = request == Request::quit ? "quit" : "reopen";
            // An unknown uid counts as another user: the request runs only when the daemon
            // confirms the same uid as getuid().
            if (!uid || *uid != ::getuid()) {
                errors_(std::string(what) + " request from " + caller + " ignored: it runs as another user");
                return;
            }
            const auto& handler = request == Request::quit ? quit_ : reopen_;
            if (handler)
                handler();
        });
}

bool DBusApplicationRequests::requestQuit(QDBusConnection connection, const std::string& uniqueName) {
    auto call = QDBusMessage::createMethodCall(QString::fromStdString(uniqueName), path, interface, "Quit");
    // With auto-start off, a name that nobody owns makes the call fail instead of having the bus
    // launch a service for it.
    call.setAutoStartService(false);
    // This reports only that the message was queued for sending; Quit never replies, so delivery
    // is not confirmed.
    return connection.send(call);
}

std::optional<std::string> DBusApplicationRequests::requestReopen(QDBusConnection connection,
                                                                  const std::string& name, int timeoutMs) {
    auto call = QDBusMessage::createMethodCall(QString::fromStdString(name), path, interface, "Reopen");
    call.setAutoStartService(false);
    // BlockWithGui keeps handling GUI events while waiting. Any answer other than a normal reply,
    // including a timeout, returns the reply's error text.
    auto reply = connection.call(call, QDBus::BlockWithGui, timeoutMs);
    if (reply.type() == QDBusMessage::ReplyMessage)
        return std::nullopt;
    return reply.errorMessage().toStdString();
}

bool DBusApplicationRequests::announceQueued(QDBusConnection connection, const std::string& name) {
    // The signal is sent from the application object's path and interface, with the name as its
    // only argument.
    auto signal = QDBusMessage::createSignal(path, interface, "Queued");
    signal << QString::fromStdString(name);
    return connection.send(signal);
}

} // namespace tw::host

#include "DBusApplicationRequests.moc"
