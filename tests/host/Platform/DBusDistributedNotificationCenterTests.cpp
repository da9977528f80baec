#include "Platform/Host/DBusDistributedNotificationCenter.h"
#include "tests/host/HostTestSupport.h"

#include <QDBusConnectionInterface>
#include <QThread>
#include <gtest/gtest.h>
#include <unistd.h>

namespace tw::host {
namespace {

using test::runUntil;

constexpr const char* testName = "com.marbleford.tonwell.test";

// A separate connection to the session bus, as another program would have.
QDBusConnection newConnection(const QString& name) {
    return QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
}

// Waits until the bus daemon has handled everything sent on `bus` before.
void roundTrip(QDBusConnection& bus) {
    ASSERT_TRUE(bus.interface()->isServiceRegistered("org.freedesktop.DBus").value());
}

class DBusCenterTest : public ::testing::Test {
protected:
    void TearDown() override {
        QDBusConnection::disconnectFromBus("sender");
        QDBusConnection::disconnectFromBus("receiver");
    }
};

TEST_F(DBusCenterTest, NotificationFromAnotherProcessArrivesOnTheMainThreadWithItsUserInfo) {
    ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "run under dbus-run-session";
    DBusDistributedNotificationCenter center;
    std::vector<DistributedNotification> received;
    bool onMain = true;
    auto token = center.observe(testName, [&](const DistributedNotification& n) {
        onMain = onMain && QThread::currentThread() == QCoreApplication::instance()->thread();
        received.push_back(n);
    });
    auto other = center.observe("com.marbleford.tonwell.unrelated", [&](const auto&) { FAIL(); });
    // Let the match rule reach the daemon before the helper posts.
    auto bus = QDBusConnection::sessionBus();
    roundTrip(bus);

    auto helper = test::startHelper("post", {testName, "toggle:aa-bb"});
    bool arrived = runUntil([&] { return !received.empty(); });
    helper->closeWriteChannel();
    EXPECT_EQ(test::finish(*helper), 0);
    ASSERT_TRUE(arrived);
    EXPECT_TRUE(onMain);
    EXPECT_EQ(received[0].name, testName);
    EXPECT_EQ(received[0].object, "toggle:aa-bb");
    EXPECT_EQ(received[0].userInfo, test::everyType());
}

TEST_F(DBusCenterTest, DeliversOwnPostsUntilTheObserverTokenIsGone) {
    DBusDistributedNotificationCenter center(newConnection("sender"));
    std::vector<DistributedNotification> received;
    auto token = center.observe(testName, [&](const auto& n) { received.push_back(n); });
    center.post({testName, std::nullopt, {}});
    ASSERT_TRUE(runUntil([&] { return received.size() == 1; }));
    EXPECT_FALSE(received[0].object);
    EXPECT_TRUE(received[0].userInfo.empty());

    token.reset();
    bool sentinel = false;
    auto sentinelToken = center.observe("sentinel", [&](const auto&) { sentinel = true; });
    center.post({testName, "x", {}});
    center.post({"sentinel", std::nullopt, {}});
    ASSERT_TRUE(runUntil([&] { return sentinel; }));
    EXPECT_EQ(received.size(), 1u);
}

TEST_F(DBusCenterTest, NotificationsFromAnotherUnixUserAreDropped) {
    auto senderBus = newConnection("sender");
    auto receiverBus = newConnection("receiver");
    auto senderName = senderBus.baseService().toStdString();
    std::vector<std::string> lookedUp;
    // The daemon's answer for the sender is replaced by another user's; everyone else is asked for real.
    DBusDistributedNotificationCenter receiver(
        receiverBus, {}, [&](const std::string& name) -> std::optional<unsigned> {
            lookedUp.push_back(name);
            if (name == senderName)
                return ::getuid() + 1;
            return receiverBus.interface()->serviceUid(QString::fromStdString(name)).value();
        });
    DBusDistributedNotificationCenter sender(senderBus);
    std::vector<std::string> received;
    auto token = receiver.observe(testName, [&](const auto& n) { received.push_back(*n.object); });
    roundTrip(receiverBus);

    sender.post({testName, "from another user", {}});
    sender.post({testName, "again", {}});
    roundTrip(senderBus); // the daemon queued both to the receiver before the sentinel below
    receiver.post({testName, "own", {}});
    ASSERT_TRUE(runUntil([&] { return !received.empty(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(received, std::vector<std::string>{"own"});
    // One question to the daemon per connection.
    EXPECT_EQ(std::count(lookedUp.begin(), lookedUp.end(), senderName), 1);
}

TEST_F(DBusCenterTest, AFailedUserLookupDropsOnlyThatNotification) {
    auto senderBus = newConnection("sender");
    auto receiverBus = newConnection("receiver");
    auto senderName = senderBus.baseService().toStdString();
    int senderLookups = 0;
    // The daemon fails to answer for the sender once, then answers.
    DBusDistributedNotificationCenter receiver(
        receiverBus, {}, [&](const std::string& name) -> std::optional<unsigned> {
            if (name == senderName && ++senderLookups == 1)
                return std::nullopt;
            return receiverBus.interface()->serviceUid(QString::fromStdString(name)).value();
        });
    DBusDistributedNotificationCenter sender(senderBus);
    std::vector<std::string> received;
    auto token = receiver.observe(testName, [&](const auto& n) { received.push_back(*n.object); });
    roundTrip(receiverBus);

    sender.post({testName, "unchecked", {}});
    sender.post({testName, "checked", {}});
    ASSERT_TRUE(runUntil([&] { return !received.empty(); }));
    EXPECT_EQ(received, std::vector<std::string>{"checked"});
}

TEST_F(DBusCenterTest, MalformedSignalsAreDropped) {
    auto senderBus = newConnection("sender");
    DBusDistributedNotificationCenter receiver(newConnection("receiver"));
    std::vector<std::string> received;
    auto token =
        receiver.observe(testName, [&](const auto& n) { received.push_back(n.object.value_or("")); });
    auto receiverBus = QDBusConnection("receiver");
    roundTrip(receiverBus);

    auto signal = [&](const QVariantList& args) {
        auto message = QDBusMessage::createSignal(DBusDistributedNotificationCenter::path,
                                                  DBusDistributedNotificationCenter::interface,
                                                  DBusDistributedNotificationCenter::member);
        message.setArguments(args);
        ASSERT_TRUE(senderBus.send(message));
    };
    auto bytes = [](const std::string& s) { return QByteArray(s.data(), static_cast<qsizetype>(s.size())); };
    const QString name = testName;
    signal({name});
    signal({name, true, QString("wrong types"), QString("not bytes")});
    signal({name, true, QString("not a plist"), bytes("garbage")});
    signal({name, true, QString("an array"), bytes("<plist version=\"1.0\"><array/></plist>")});
    signal({name, true, QString("too deep"), bytes(test::nestedPlist(20'000))});
    signal({name, true, QString("well formed"), QByteArray()});
    ASSERT_TRUE(runUntil([&] { return !received.empty(); }));
    EXPECT_EQ(received, std::vector<std::string>{"well formed"});
}

TEST(DBusCenterFilter, UnknownSenderIsDropped) {
    DBusDistributedNotificationCenter center(QDBusConnection::sessionBus(), {},
                                             [](const std::string&) { return std::nullopt; });
    EXPECT_FALSE(center.accepts(":1.99"));
    EXPECT_FALSE(center.accepts(""));
}

} // namespace
} // namespace tw::host
