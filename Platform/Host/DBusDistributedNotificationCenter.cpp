/*
 * Carries distributed notifications as D-Bus signals. `post` converts the user info to D-Bus types
 * under a shared Budget, broadcasts the signal and, when `confirmWith` is set, follows it with an
 * asynchronous `Confirm` call. Incoming signals reach `receive` through NotificationReceiver. Each
 * sender's signals queue in `senders_` until its Unix-user lookup answers; `answered` then
 * delivers them in order when the user matches and replies to any `Confirm` calls held for that
 * sender. NameOwnerChanged lets `senderLeft` forget departed senders, and `alive_`, cleared first
 * in the destructor, makes late lookup answers do nothing.
 */
#include "DBusDistributedNotificationCenter.h"

#include "BusPeer.h"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QObject>
#include <algorithm>
#include <unistd.h>

namespace tw::host {

namespace detail {
// QtDBus delivers signals and method calls to slots only. `Confirm` is the one method exported.
class NotificationReceiver : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.marbleford.tonwell.DistributedNotification")
public:
    // Holds a reference to the centre; the centre owns this object through `receiver_`, so the
    // reference outlives every slot call.
    explicit NotificationReceiver(DBusDistributedNotificationCenter& center) : center_(center) {}

public slots:
    // Takes the raw message so the centre can read the caller's unique name and, when needed,
    // delay the reply.
    Q_SCRIPTABLE void Confirm(const QDBusMessage& call) { center_.confirm(call); }
    // Not scriptable, so it is not exported as a method; the constructor connects it to the
    // `Notification` signal from any sender.
    void onSignal(const QDBusMessage& message) { center_.receive(message); }
    void onNameOwnerChanged(const QString& name, const QString&, const QString& newOwner) {
        // An empty new owner on a unique name (one starting with ':') means that connection left
        // the bus; well-known names changing hands are ignored.
        if (newOwner.isEmpty() && name.startsWith(u':'))
            center_.senderLeft(name.toStdString());
    }

private:
    DBusDistributedNotificationCenter& center_;
};
} // namespace detail

namespace {

constexpr const char* daemonName = "org.freedesktop.DBus";
constexpr const char* daemonPath = "/org/freedesktop/DBus";

// What is left of the caps while a user info is converted either way.
struct Budget {
    int values = DBusDistributedNotificationCenter::maxValues;
    std::size_t bytes = DBusDistributedNotificationCenter::maxBytes;

    // Each call uses up one value and charges `size` bytes, so take(0) counts a value only. With
    // 10 bytes left, take(10) succeeds and leaves 0, while take(11) fails. `values` is decremented
    // even when the call fails, but the caller aborts the conversion at once anyway.
    bool take(std::size_t size) {
        if (--values < 0 || size > bytes)
            return false;
        bytes -= size;
        return true;
    }
};

// D-Bus strings are UTF-8 without NUL; other bytes would arrive changed.
std::optional<QString> dbusString(const std::string& s) {
    auto text = QString::fromStdString(s);
    if (s.find('\0') != std::string::npos || text.toStdString() != s)
        return std::nullopt;
    return text;
}

// Recurses with `depth` starting at 0 for the top value. Every entry checks the depth and charges
// the budget, so one Budget bounds the whole tree rather than each branch; with maxDepth 16, a
// value at depth 17 fails the entire post.
std::optional<QVariant> toDBus(const PlistValue& value, int depth, Budget& budget) {
    if (depth > DBusDistributedNotificationCenter::maxDepth || !budget.take(0))
        return std::nullopt;
    switch (value.type()) {
    case PlistValue::Type::boolean:
        return QVariant(*value.asBool());
    case PlistValue::Type::integer:
        // Sent as D-Bus x, a 64-bit signed integer.
        return QVariant(static_cast<qlonglong>(*value.asInteger()));
    case PlistValue::Type::real:
        return QVariant(*value.asReal());
    case PlistValue::Type::string: {
        auto text = dbusString(*value.asString());
        if (!text || !budget.take(value.asString()->size()))
            return std::nullopt;
        return QVariant(*text);
    }
    case PlistValue::Type::data: {
        const auto& d = *value.asData();
        if (!budget.take(d.size()))
            return std::nullopt;
        // A QByteArray is marshalled by QtDBus as ay.
        return QVariant(
            QByteArray(reinterpret_cast<const char*>(d.data()), static_cast<qsizetype>(d.size())));
    }
    case PlistValue::Type::date: {
        using namespace std::chrono;
        // The (x) form is a struct holding one 64-bit count; duration_cast truncates any part of
        // the time finer than a microsecond.
        QDBusArgument date;
        date.beginStructure();
        date << static_cast<qlonglong>(
            duration_cast<microseconds>(value.asDate()->time.time_since_epoch()).count());
        date.endStructure();
        return QVariant::fromValue(date);
    }
    case PlistValue::Type::array: {
        // QtDBus marshals a QVariantList as av, wrapping each element in a variant.
        QVariantList list;
        for (const auto& item : *value.asArray()) {
            auto v = toDBus(item, depth + 1, budget);
            if (!v)
                return std::nullopt;
            list.push_back(*v);
        }
        return QVariant(list);
    }
    case PlistValue::Type::dictionary: {
        // QtDBus marshals a QVariantMap as a{sv}; the key's bytes are charged only after its value
        // has converted.
        QVariantMap map;
        for (const auto& [key, item] : *value.asDictionary()) {
            auto k = dbusString(key);
            auto v = toDBus(item, depth + 1, budget);
            if (!k || !v || !budget.take(key.size()))
                return std::nullopt;
            map.insert(*k, *v);
        }
        return QVariant(map);
    }
    }
    // Reached only for a type the switch does not list.
    return std::nullopt;
}

// Declared ahead because fromDBus and fromArgument recurse into each other.
std::optional<PlistValue> fromDBus(const QVariant& value, int depth, Budget& budget);

// QtDBus hands containers and structs over as QDBusArgument, so they are told apart by signature.
// Any other signature, such as ai or a{ss}, yields none.
std::optional<PlistValue> fromArgument(const QDBusArgument& arg, int depth, Budget& budget) {
    const auto signature = arg.currentSignature();
    if (signature == QLatin1String("av")) {
        PlistArray array;
        arg.beginArray();
        while (!arg.atEnd()) {
            QDBusVariant item;
            arg >> item;
            auto v = fromDBus(item.variant(), depth + 1, budget);
            if (!v) {
                arg.endArray(); // frees what beginArray made
                return std::nullopt;
            }
            array.push_back(std::move(*v));
        }
        arg.endArray();
        return PlistValue(std::move(array));
    }
    if (signature == QLatin1String("a{sv}")) {
        PlistDictionary dict;
        arg.beginMap();
        while (!arg.atEnd()) {
            QString key;
            QDBusVariant item;
            arg.beginMapEntry();
            arg >> key >> item;
            arg.endMapEntry();
            auto k = key.toStdString();
            auto v = fromDBus(item.variant(), depth + 1, budget);
            // On failure the map is closed before returning, and the key is charged only after its
            // value has converted.
            if (!v || !budget.take(k.size())) {
                arg.endMap(); // frees what beginMap made
                return std::nullopt;
            }
            // The wire form allows repeated keys; insert_or_assign keeps the later value.
            dict.insert_or_assign(std::move(k), std::move(*v));
        }
        arg.endMap();
        return PlistValue(std::move(dict));
    }
    if (signature == QLatin1String("(x)")) {
        qlonglong micros = 0;
        arg.beginStructure();
        arg >> micros;
        arg.endStructure();
        using namespace std::chrono;
        // Beyond about 292 years from 1970 the system clock's nanoseconds would overflow.
        constexpr auto limit = duration_cast<microseconds>(system_clock::duration::max()).count();
        // The bound is symmetric, so dates before 1970 are limited the same way as dates after it.
        if (micros < -limit || micros > limit)
            return std::nullopt;
        return PlistValue(
            PlistDate{system_clock::time_point(duration_cast<system_clock::duration>(microseconds(micros)))});
    }
    // A struct of any other shape, such as (xx), is refused.
    return std::nullopt;
}

// Any type outside the wire form fails the whole conversion.
std::optional<PlistValue> fromDBus(const QVariant& value, int depth, Budget& budget) {
    // Applies the same depth and budget check as toDBus, so received signals meet the same caps as
    // posts.
    if (depth > DBusDistributedNotificationCenter::maxDepth || !budget.take(0))
        return std::nullopt;
    // QtDBus turns basic wire types into QVariants of these metatypes. Other basic types, such as
    // i (int) or u (uint), fall to default and fail.
    switch (value.metaType().id()) {
    case QMetaType::Bool:
        return PlistValue(value.toBool());
    case QMetaType::LongLong:
        return PlistValue(static_cast<std::int64_t>(value.toLongLong()));
    case QMetaType::Double:
        return PlistValue(value.toDouble());
    case QMetaType::QString: {
        // Strings are charged by their UTF-8 length, the same measure toDBus uses.
        auto s = value.toString().toStdString();
        if (!budget.take(s.size()))
            return std::nullopt;
        return PlistValue(std::move(s));
    }
    case QMetaType::QByteArray: {
        auto bytes = value.toByteArray();
        if (!budget.take(static_cast<std::size_t>(bytes.size())))
            return std::nullopt;
        return PlistValue(PlistData(bytes.begin(), bytes.end()));
    }
    default:
        // Containers and structs arrive as QDBusArgument.
        if (value.metaType() == QMetaType::fromType<QDBusArgument>())
            return fromArgument(value.value<QDBusArgument>(), depth, budget);
        return std::nullopt;
    }
}

} // namespace

DBusDistributedNotificationCenter::DBusDistributedNotificationCenter(QDBusConnection connection,
                                                                     ErrorSink errors, Options options)
    : connection_(std::move(connection)), errors_(std::move(errors)), options_(std::move(options)),
      ownUid_(::getuid()), receiver_(std::make_unique<detail::NotificationReceiver>(*this)) {
    // The default lookup captures the connection and the receiver rather than `this`, so it does
    // not depend on the centre's own address.
    if (!options_.uidLookup) {
        QDBusConnection bus = connection_;
        QObject* owner = receiver_.get();
        // The reply's watcher belongs to the receiver, so no answer arrives after the centre is gone.
        options_.uidLookup = [bus, owner](const std::string& name, auto answer) {
            askUnixUser(bus, QString::fromStdString(name), owner, std::move(answer));
        };
    }
    // The && chain stops at the first failure. The first connect listens to every sender (empty
    // service), the second watches the daemon for departed connections, and registerObject exports
    // `Confirm`.
    bool ok = connection_.isConnected() &&
              connection_.connect(QString(), path, interface, member, receiver_.get(),
                                  SLOT(onSignal(QDBusMessage))) &&
              connection_.connect(daemonName, daemonPath, daemonName, "NameOwnerChanged", receiver_.get(),
                                  SLOT(onNameOwnerChanged(QString, QString, QString))) &&
              connection_.registerObject(path, receiver_.get(), QDBusConnection::ExportScriptableSlots);
    if (!ok)
        errors_("distributed notifications unavailable: " + connection_.lastError().message().toStdString());
}

// The flag is cleared first, so any lookup answer that arrives from here on is ignored.
DBusDistributedNotificationCenter::~DBusDistributedNotificationCenter() {
    *alive_ = false;
    // Posts of a program about to quit reach their confirming peer before it leaves the bus.
    for (auto& call : confirmations_)
        call.waitForFinished();
    // Undoes the constructor's registrations in the same form they were made.
    if (connection_.isConnected()) {
        connection_.unregisterObject(path);
        connection_.disconnect(QString(), path, interface, member, receiver_.get(),
                               SLOT(onSignal(QDBusMessage)));
        connection_.disconnect(daemonName, daemonPath, daemonName, "NameOwnerChanged", receiver_.get(),
                               SLOT(onNameOwnerChanged(QString, QString, QString)));
    }
}

// Every part is encoded before anything is sent, so a notification that fails any check is
// reported and never half-sent.
void DBusDistributedNotificationCenter::post(const DistributedNotification& n) {
    Budget budget;
    auto userInfo = toDBus(PlistValue(n.userInfo), 0, budget);
    auto name = dbusString(n.name);
    // A missing object travels as an empty string with hasObject false, which keeps "no object"
    // distinct from an empty object.
    auto object = dbusString(n.object.value_or(std::string()));
    if (!userInfo || !name || !object) {
        errors_("distributed notification not sent, it cannot be encoded: " + n.name);
        return;
    }
    auto message = QDBusMessage::createSignal(path, interface, member);
    // The argument order must match the signature sbsa{sv} that `deliver` checks.
    message << *name << n.object.has_value() << *object << *userInfo;
    if (!connection_.send(message)) {
        errors_("distributed notification not sent: " + n.name);
        return;
    }
    if (options_.confirmWith.empty())
        return;
    // Finished calls are pruned on each post, so the list holds only confirmations still pending
    // for the destructor.
    std::erase_if(confirmations_, [](const QDBusPendingCall& call) { return call.isFinished(); });
    auto call = QDBusMessage::createMethodCall(QString::fromStdString(options_.confirmWith), path, interface,
                                               "Confirm");
    // The call is asynchronous, so `post` never blocks; the timeout bounds the destructor's wait.
    confirmations_.push_back(connection_.asyncCall(call, static_cast<int>(options_.confirmTimeout.count())));
}

void DBusDistributedNotificationCenter::receive(const QDBusMessage& message) {
    // service() is the sender's unique name; a signal without one cannot be checked and is
    // ignored.
    auto sender = message.service().toStdString();
    if (sender.empty())
        return;
    // operator[] creates the entry on a sender's first signal.
    auto& s = senders_[sender];
    // With a known user, the signal is decided at once; a signal from another user is dropped
    // without a report.
    if (s.uid && s.waiting.empty()) {
        if (*s.uid == ownUid_)
            deliver(message);
        return;
    }
    // Queued signals keep their order. `asking` ensures that only one lookup runs per sender at a
    // time.
    s.waiting.push_back(message);
    if (!s.asking)
        ask(sender);
}

void DBusDistributedNotificationCenter::ask(const std::string& name) {
    // `asking` is set before the lookup runs, because a lookup may answer synchronously; setting
    // it afterwards would leave it true after the answer.
    senders_[name].asking = true;
    // Captures a weak pointer to the flag: after destruction it expires, and during the destructor
    // it reads false, so the answer is dropped in both cases.
    options_.uidLookup(name, [this, alive = std::weak_ptr<bool>(alive_), name](std::optional<unsigned> uid) {
        if (auto a = alive.lock(); a && *a)
            answered(name, uid);
    });
}

void DBusDistributedNotificationCenter::answered(const std::string& name, std::optional<unsigned> uid) {
    auto it = senders_.find(name);
    if (it == senders_.end())
        return;
    // With a known user, every waiting signal moves to `checked`. With an unknown user, only the
    // oldest is dropped: three waiting signals and a failed lookup leave two, which are looked up
    // again.
    it->second.asking = false;
    std::vector<QDBusMessage> checked;
    if (uid) {
        it->second.uid = uid;
        checked.swap(it->second.waiting);
    } else if (!it->second.waiting.empty()) {
        // Unknown: only the first signal is dropped; the sender is asked again for the rest.
        it->second.waiting.erase(it->second.waiting.begin());
    }
    bool settled = it->second.waiting.empty();
    std::vector<QDBusMessage> confirms;
    // `Confirm` calls are released only once nothing waits, so each reply follows the handling of
    // every signal sent before it.
    if (settled)
        confirms.swap(it->second.confirms);
    // Forgotten when the sender has left or its user stayed unknown, so a later signal starts a
    // fresh lookup; a known user is kept for later signals.
    if (settled && (it->second.gone || !uid))
        senders_.erase(it);
    else if (!settled)
        ask(name);

    // Works from the local copies because `it` may have been erased above.
    if (uid && *uid == ownUid_)
        for (const auto& message : checked)
            deliver(message);
    // The empty reply only tells the poster that its earlier signals were handled, whether they
    // were delivered or dropped.
    for (const auto& call : confirms)
        connection_.send(call.createReply());
}

void DBusDistributedNotificationCenter::confirm(const QDBusMessage& call) {
    auto it = senders_.find(call.service().toStdString());
    // Returning without a delayed reply lets QtDBus send the ordinary empty reply immediately.
    if (it == senders_.end() || it->second.waiting.empty())
        return; // answered at once
    // Otherwise the reply is held until `answered` empties this sender's queue.
    call.setDelayedReply(true);
    it->second.confirms.push_back(call);
}

void DBusDistributedNotificationCenter::senderLeft(const std::string& name) {
    auto it = senders_.find(name);
    if (it == senders_.end())
        return;
    // While a lookup is pending, the entry must stay so the answer can find its queued signals and
    // `Confirm` calls; it is only marked, and `answered` erases it later.
    if (it->second.asking)
        it->second.gone = true;
    else
        senders_.erase(it);
}

void DBusDistributedNotificationCenter::deliver(const QDBusMessage& message) {
    const auto args = message.arguments();
    // Checked again because any peer may send a signal with this name but other arguments.
    if (args.size() != 4 || message.signature() != QStringLiteral("sbsa{sv}"))
        return;
    Budget budget;
    auto userInfo = fromDBus(args[3], 0, budget);
    // a{sv} converts to a dictionary unless one of its values fails a check.
    if (!userInfo || !userInfo->asDictionary())
        return;
    DistributedNotification n;
    n.name = args[0].toString().toStdString();
    // hasObject decides the object; the string is ignored when it is false.
    if (args[1].toBool())
        n.object = args[2].toString().toStdString();
    n.userInfo = *userInfo->asDictionary();
    observers_.notify(n.name, n);
}

// Handlers are kept by name in `observers_`; the returned token comes from there.
ObserverTokenPtr DBusDistributedNotificationCenter::observe(const std::string& name, Handler handler) {
    return observers_.add(name, std::move(handler));
}

} // namespace tw::host

#include "DBusDistributedNotificationCenter.moc"
