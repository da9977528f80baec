/*
 * Tests the D-Bus distributed notification centre on a real session bus: delivery on the main
 * thread with user info intact, observer tokens, dropping of signals from another Unix user or
 * after a failed user lookup, ordering while a lookup is pending, forgetting senders that leave,
 * lookups made after a sender quits, and the limits on incoming and outgoing user info. Most tests
 * use private connections named "sender" and "receiver", which TearDown closes. uidLookup hooks
 * replace or delay the daemon's answer about who sent a signal. roundTrip orders events: a
 * blocking call to the daemon after sending ensures the daemon has handled what was sent before
 * it.
 */
#include "Platform/Host/DBusDistributedNotificationCenter.h"
#include "tests/host/HostTestSupport.h"

#include <QDBusConnectionInterface>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>
#include <unistd.h>

namespace tw::host {
namespace {

using test::runUntil;

// The notification name observed and posted throughout, including by the helper processes.
constexpr const char* testName = "com.marbleford.tonwell.test";

// A separate connection to the session bus, as another program would have.
QDBusConnection newConnection(const QString& name) {
    // A connection made under a name can be fetched again with QDBusConnection(name) and is closed
    // by that name in TearDown.
    return QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
}

// The daemon's answer, asked synchronously: what the centre would learn.
std::optional<unsigned> daemonUid(QDBusConnection& bus, const std::string& name) {
    // A blocking question to the daemon; an invalid reply, for example for a name that has left
    // the bus, gives nullopt.
    auto reply = bus.interface()->serviceUid(QString::fromStdString(name));
    return reply.isValid() ? std::optional<unsigned>(reply.value()) : std::nullopt;
}

// Waits until the bus daemon has handled everything sent on `bus` before.
void roundTrip(QDBusConnection& bus) {
    // The answer itself does not matter: the blocking reply comes only after the daemon has
    // handled this connection's earlier messages, which it takes in order.
    ASSERT_TRUE(bus.interface()->isServiceRegistered("org.freedesktop.DBus").value());
}

class DBusCenterTest : public ::testing::Test {
protected:
    void TearDown() override {
        // Closing both named connections after every test means the next test's newConnection
        // opens a fresh connection rather than reusing an old one.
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
        // Once any delivery runs off the main thread, onMain stays false.
        onMain = onMain && QThread::currentThread() == QCoreApplication::instance()->thread();
        received.push_back(n);
    });
    // Receiving anything under an unrelated name fails the test.
    auto other = center.observe("com.marbleford.tonwell.unrelated", [&](const auto&) { FAIL(); });
    // Let the match rule reach the daemon before the helper posts.
    auto bus = QDBusConnection::sessionBus();
    roundTrip(bus);

    // The helper posts a notification carrying everyType() as user info and then waits for its
    // stdin to close.
    auto helper = test::startHelper("post", {testName, "toggle:aa-bb"});
    bool arrived = runUntil([&] { return !received.empty(); });
    // Closing stdin ends the helper's read loop, so finish can expect exit code 0.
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
    // A centre receives its own posts when it observes the same name.
    center.post({testName, std::nullopt, {}});
    ASSERT_TRUE(runUntil([&] { return received.size() == 1; }));
    EXPECT_FALSE(received[0].object);
    EXPECT_TRUE(received[0].userInfo.empty());

    token.reset();
    bool sentinel = false;
    // The sentinel is posted after "x", so by the time it arrives, "x" would already have been
    // delivered if the removed token still received posts.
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
    DBusCenterOptions options;
    // Records each name asked about and answers with a different user id for the sender only.
    options.uidLookup = [&](const std::string& name, auto answer) {
        lookedUp.push_back(name);
        answer(name == senderName ? std::optional<unsigned>(::getuid() + 1) : daemonUid(receiverBus, name));
    };
    DBusDistributedNotificationCenter receiver(receiverBus, {}, options);
    DBusDistributedNotificationCenter sender(senderBus);
    std::vector<std::string> received;
    auto token = receiver.observe(testName, [&](const auto& n) { received.push_back(*n.object); });
    roundTrip(receiverBus);

    sender.post({testName, "from another user", {}});
    sender.post({testName, "again", {}});
    roundTrip(senderBus); // the daemon queued both to the receiver before the sentinel below
    // Posted after the two dropped signals, so its arrival shows they were already processed.
    receiver.post({testName, "own", {}});
    ASSERT_TRUE(runUntil([&] { return !received.empty(); }));
    // One more pass lets anything queued behind "own" arrive before the check.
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
    DBusCenterOptions options;
    options.uidLookup = [&](const std::string& name, auto answer) {
        // Only the sender's first lookup fails; the second notification triggers another lookup
        // and passes, so a failed answer is not remembered.
        if (name == senderName && ++senderLookups == 1)
            answer(std::nullopt);
        else
            answer(daemonUid(receiverBus, name));
    };
    DBusDistributedNotificationCenter receiver(receiverBus, {}, options);
    DBusDistributedNotificationCenter sender(senderBus);
    std::vector<std::string> received;
    auto token = receiver.observe(testName, [&](const auto& n) { received.push_back(*n.object); });
    roundTrip(receiverBus);

    sender.post({testName, "unchecked", {}});
    sender.post({testName, "checked", {}});
    ASSERT_TRUE(runUntil([&] { return !received.empty(); }));
    EXPECT_EQ(received, std::vector<std::string>{"checked"});
}

// The daemon's answers come when the test says: a sender's signals wait for its own answer, in order,
// while another sender's pass.
TEST_F(DBusCenterTest, ASendersSignalsWaitInOrderForItsLookupWithoutHoldingUpOthers) {
    auto slowBus = newConnection("sender");
    auto receiverBus = newConnection("receiver");
    auto slowName = slowBus.baseService().toStdString();
    // Holds the sender's answer until the test calls it.
    std::function<void(std::optional<unsigned>)> slowAnswer;
    DBusCenterOptions options;
    options.uidLookup = [&](const std::string& name, auto answer) {
        if (name == slowName)
            slowAnswer = std::move(answer);
        else
            answer(daemonUid(receiverBus, name));
    };
    DBusDistributedNotificationCenter receiver(receiverBus, {}, options);
    std::vector<std::string> received;
    auto token = receiver.observe(testName, [&](const auto& n) { received.push_back(*n.object); });
    roundTrip(receiverBus);

    DBusDistributedNotificationCenter slow(slowBus);
    for (auto object : {"slow 1", "slow 2", "slow 3"})
        slow.post({testName, object, {}});
    roundTrip(slowBus);
    receiver.post({testName, "quick", {}});
    ASSERT_TRUE(runUntil([&] { return !received.empty(); }));
    // "quick" passes while the three slow signals wait for their sender's answer.
    EXPECT_EQ(received, std::vector<std::string>{"quick"});
    ASSERT_TRUE(slowAnswer);

    // A fourth signal that arrives while the lookup is pending joins the three held signals.
    slow.post({testName, "slow 4", {}});
    roundTrip(slowBus);
    receiver.post({testName, "sentinel", {}});
    ASSERT_TRUE(runUntil([&] { return received.size() == 2; }));
    // Answering with the test's own user id releases all four in the order they were posted; the
    // check follows without running the event loop, so they are delivered inside this call.
    slowAnswer(::getuid());
    EXPECT_EQ(received,
              (std::vector<std::string>{"quick", "sentinel", "slow 1", "slow 2", "slow 3", "slow 4"}));
}

TEST_F(DBusCenterTest, ASenderIsForgottenWhenItLeavesTheBus) {
    DBusDistributedNotificationCenter receiver(newConnection("receiver"));
    int received = 0;
    auto token = receiver.observe(testName, [&](const auto&) { ++received; });
    auto receiverBus = QDBusConnection("receiver");
    roundTrip(receiverBus);
    {
        DBusDistributedNotificationCenter sender(newConnection("sender"));
        sender.post({testName, std::nullopt, {}});
        ASSERT_TRUE(runUntil([&] { return received == 1; }));
    }
    EXPECT_EQ(receiver.knownSenders(), 1u);
    // Closing the connection makes the daemon announce that the name has left, and the receiver
    // then drops that sender.
    QDBusConnection::disconnectFromBus("sender");
    EXPECT_TRUE(runUntil([&] { return receiver.knownSenders() == 0; }));
}

// The sender quits as soon as it has posted; the receiver asks who sent it only after the sender would
// have been gone (two seconds, or the helper's exit, whichever comes first).
TEST_F(DBusCenterTest, ANotificationPostedJustBeforeTheSenderQuitsArrives) {
    const QString receiverName = "com.marbleford.tonwell.test.receiver";
    auto bus = QDBusConnection::sessionBus();
    // The well-known name passed to the helper as confirmWith.
    ASSERT_TRUE(bus.registerService(receiverName));
    std::unique_ptr<QProcess> helper;
    DBusCenterOptions options;
    options.uidLookup = [&](const std::string& name, auto answer) {
        auto started = std::chrono::steady_clock::now();
        // Polls every 10 ms and answers once the helper has exited or two seconds have passed,
        // then deletes the timer.
        auto* timer = new QTimer;
        QObject::connect(timer, &QTimer::timeout, [&, timer, started, name, answer] {
            if (helper && helper->state() != QProcess::NotRunning &&
                std::chrono::steady_clock::now() - started < std::chrono::seconds(2))
                return;
            timer->deleteLater();
            answer(daemonUid(bus, name));
        });
        timer->start(10);
    };
    DBusDistributedNotificationCenter receiver(bus, {}, options);
    std::vector<DistributedNotification> received;
    auto token = receiver.observe(testName, [&](const auto& n) { received.push_back(n); });
    roundTrip(bus);

    // helper is set only here; until then the lookup sees null and answers on its first tick.
    helper = test::startHelper("post-and-quit", {testName, "onboardingVisible", receiverName});
    bool arrived = runUntil([&] { return !received.empty(); }, std::chrono::seconds(10));
    EXPECT_EQ(test::finish(*helper), 0);
    bus.unregisterService(receiverName);
    ASSERT_TRUE(arrived);
    EXPECT_EQ(received[0].object, "onboardingVisible");
    EXPECT_EQ(received[0].userInfo, (PlistDictionary{{"value", false}}));
}

TEST_F(DBusCenterTest, UserInfoBeyondTheWireFormOrItsCapsIsDropped) {
    auto senderBus = newConnection("sender");
    DBusDistributedNotificationCenter receiver(newConnection("receiver"));
    std::vector<std::string> received;
    auto token =
        receiver.observe(testName, [&](const auto& n) { received.push_back(n.object.value_or("")); });
    auto receiverBus = QDBusConnection("receiver");
    roundTrip(receiverBus);

    auto signal = [&](const QVariantList& args) {
        // Hand-built signals reach the receiver without the checks that post applies.
        auto message = QDBusMessage::createSignal(DBusDistributedNotificationCenter::path,
                                                  DBusDistributedNotificationCenter::interface,
                                                  DBusDistributedNotificationCenter::member);
        message.setArguments(args);
        ASSERT_TRUE(senderBus.send(message));
    };
    auto nested = [](int depth) {
        // depth d gives d nested lists: 1 gives one empty list, and each pass wraps one more
        // around it.
        QVariant v = QVariantList{};
        for (int i = 1; i < depth; ++i)
            v = QVariantList{v};
        return QVariantMap{{"deep", v}};
    };
    // Microseconds since 1970 as a date travels; the system clock holds about 292 years either way.
    auto date = [](qlonglong micros) {
        // A date travels as a structure holding one 64-bit count of microseconds.
        QDBusArgument arg;
        arg.beginStructure();
        arg << micros;
        arg.endStructure();
        return QVariantMap{{"date", QVariant::fromValue(arg)}};
    };
    const QString name = testName;
    // A signal with only the name and no other arguments must be dropped.
    signal({name});
    // The largest qlonglong in microseconds is about 292,000 years, far beyond what the system
    // clock holds.
    signal({name, true, QString("a date 292,000 years away"), date(std::numeric_limits<qlonglong>::max())});
    // -300 years is about -9.46e15 microseconds, which is -9.46e18 nanoseconds, past the int64
    // minimum of about -9.22e18.
    signal({name, true, QString("a date 300 years before 1970"), date(-300ll * 365 * 86'400 * 1'000'000)});
    // User info must be a map, not a byte array.
    signal({name, true, QString("user info as bytes"), QByteArray("bplist00")});
    // A 32-bit integer is not an accepted integer form on the wire.
    signal({name, true, QString("a 32-bit integer"), QVariantMap{{"n", QVariant(int(1))}}});
    signal({name, true, QString("a list of strings"), QVariantMap{{"l", QStringList{"a"}}}});
    // One level beyond maxDepth is rejected; exactly maxDepth, sent below, passes.
    signal({name, true, QString("nested 17 deep"), nested(DBusDistributedNotificationCenter::maxDepth + 1)});
    signal({name, true, QString("65 KiB of text"), QVariantMap{{"s", QString(65 * 1024, u'x')}}});
    QVariantList many;
    for (int i = 0; i < DBusDistributedNotificationCenter::maxValues; ++i)
        many.push_back(true);
    // A list of exactly maxValues entries is already too many.
    signal({name, true, QString("1024 values in a list"), QVariantMap{{"many", many}}});
    signal({name, true, QString("nested 16 deep"), nested(DBusDistributedNotificationCenter::maxDepth)});
    signal({name, true, QString("well formed"), QVariantMap{}});
    ASSERT_TRUE(runUntil([&] { return received.size() == 2; }));
    QCoreApplication::processEvents();
    // Only the last two signals arrive, in the order they were sent.
    EXPECT_EQ(received, (std::vector<std::string>{"nested 16 deep", "well formed"}));
}

TEST_F(DBusCenterTest, PostsThatCannotTravelAreNotSentAndReported) {
    std::vector<std::string> errors;
    DBusDistributedNotificationCenter center(newConnection("sender"),
                                             [&](const std::string& line) { errors.push_back(line); });
    std::vector<std::string> received;
    auto token = center.observe(testName, [&](const auto& n) { received.push_back(*n.object); });
    // Strings that are not valid UTF-8 cannot travel, so this post is not sent and an error line
    // is reported.
    center.post({testName, "not UTF-8", {{"s", std::string("\xff")}}});
    // 65 KiB of data is over the cap; the 1 KiB post that follows fits.
    center.post({testName, "too large", {{"d", PlistData(65 * 1024)}}});
    center.post({testName, "fits", {{"d", PlistData(1024)}}});
    ASSERT_TRUE(runUntil([&] { return !received.empty(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(received, std::vector<std::string>{"fits"});
    // One error line for each of the two posts that were not sent.
    EXPECT_EQ(errors.size(), 2u);
}

} // namespace
} // namespace tw::host
