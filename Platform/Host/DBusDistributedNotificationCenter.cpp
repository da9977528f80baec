#include "DBusDistributedNotificationCenter.h"

#include "PlistCodec.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QObject>
#include <algorithm>
#include <unistd.h>

namespace tw::host {

namespace detail {
// QtDBus delivers signals to slots only.
class NotificationReceiver : public QObject {
    Q_OBJECT
public:
    explicit NotificationReceiver(DBusDistributedNotificationCenter& center) : center_(center) {}

public slots:
    void onSignal(const QDBusMessage& message) { center_.receive(message); }

private:
    DBusDistributedNotificationCenter& center_;
};
} // namespace detail

DBusDistributedNotificationCenter::DBusDistributedNotificationCenter(QDBusConnection connection,
                                                                     ErrorSink errors, UidLookup uidLookup)
    : connection_(std::move(connection)), errors_(std::move(errors)), uidLookup_(std::move(uidLookup)),
      ownUid_(::getuid()), receiver_(std::make_unique<detail::NotificationReceiver>(*this)) {
    if (!uidLookup_) {
        QDBusConnection bus = connection_;
        uidLookup_ = [bus](const std::string& name) -> std::optional<unsigned> {
            auto* daemon = bus.interface();
            if (!daemon)
                return std::nullopt;
            QDBusReply<uint> reply = daemon->serviceUid(QString::fromStdString(name));
            if (!reply.isValid())
                return std::nullopt;
            return reply.value();
        };
    }
    bool ok = connection_.isConnected() && connection_.connect(QString(), path, interface, member,
                                                               receiver_.get(), SLOT(onSignal(QDBusMessage)));
    if (!ok)
        errors_("distributed notifications unavailable: " + connection_.lastError().message().toStdString());
}

DBusDistributedNotificationCenter::~DBusDistributedNotificationCenter() {
    if (connection_.isConnected())
        connection_.disconnect(QString(), path, interface, member, receiver_.get(),
                               SLOT(onSignal(QDBusMessage)));
}

void DBusDistributedNotificationCenter::post(const DistributedNotification& n) {
    auto message = QDBusMessage::createSignal(path, interface, member);
    QByteArray userInfo;
    if (!PlistCodec::representable(PlistValue(n.userInfo))) {
        errors_("distributed notification not sent, its user info cannot be encoded: " + n.name);
        return;
    }
    if (!n.userInfo.empty()) {
        auto bytes = PlistCodec::encode(PlistValue(n.userInfo), PlistCodec::Format::binary);
        userInfo = QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
    }
    message << QString::fromStdString(n.name) << n.object.has_value()
            << QString::fromStdString(n.object.value_or(std::string())) << userInfo;
    if (!connection_.send(message))
        errors_("distributed notification not sent: " + n.name);
}

bool DBusDistributedNotificationCenter::accepts(const std::string& sender) {
    if (sender.empty())
        return false;
    // Unique names are never reused on a bus, so a known answer can be kept; a failed lookup is asked
    // again next time rather than muting that peer for good.
    auto it = uids_.find(sender);
    if (it == uids_.end()) {
        auto uid = uidLookup_(sender);
        if (!uid)
            return false;
        it = uids_.emplace(sender, *uid).first;
    }
    return it->second == ownUid_;
}

bool DBusDistributedNotificationCenter::receive(const QDBusMessage& message) {
    const auto args = message.arguments();
    if (args.size() != 4 || message.signature() != QStringLiteral("sbsay"))
        return false;
    if (!accepts(message.service().toStdString()))
        return false;
    DistributedNotification n;
    n.name = args[0].toString().toStdString();
    if (args[1].toBool())
        n.object = args[2].toString().toStdString();
    auto userInfo = args[3].toByteArray();
    if (!userInfo.isEmpty()) {
        auto decoded = PlistCodec::decode(userInfo.toStdString());
        if (!decoded || !decoded->asDictionary())
            return false;
        n.userInfo = *decoded->asDictionary();
    }
    observers_.notify(n.name, n);
    return true;
}

ObserverTokenPtr DBusDistributedNotificationCenter::observe(const std::string& name, Handler handler) {
    return observers_.add(name, std::move(handler));
}

} // namespace tw::host

#include "DBusDistributedNotificationCenter.moc"
