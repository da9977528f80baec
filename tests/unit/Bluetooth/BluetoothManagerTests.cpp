/*
 * Tests BluetoothManager against the simulated stack through the BluetoothRig fixture, which
 * supplies saved headphones, a virtual clock and a Bluetooth queue that can hold or run. The
 * fixture also records open and close calls, log lines, connect and disconnect events, and phase
 * changes. The tests cover the phase a toggle leads to, the retry schedule of each ConnectReason,
 * and reconciliation by refresh, by notifications and by the 30 s poll and the 1 s fast poll. They
 * also cover sleep and wake. ManagerRig::reach puts one saved headphone into a chosen starting
 * phase, so table tests run one case per start.
 */
#include "tests/support/BluetoothFixture.h"

#include <gmock/gmock.h>

using namespace tw;
using namespace tw::test;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Headphone = sim::SimBluetooth::Headphone;
using Outcome = sim::SimBluetooth::Outcome;
using Kind = BluetoothManager::Phase::Kind;

namespace {

// The starting phases reach() can produce; nameOf indexes its array by these values, so both must
// list them in the same order.
enum class Start { absent, disconnected, failed, connecting, disconnecting, connected };

const char* nameOf(Start s) {
    static const char* names[] = {"absent",     "disconnected",  "failed",
                                  "connecting", "disconnecting", "connected"};
    return names[static_cast<int>(s)];
}

struct ManagerRig : BluetoothRig {
    // Brings the saved headphone's phase to `start`, the real connection matching it. Connecting and
    // disconnecting leave the Bluetooth queue held with the open or close not yet run.
    void reach(Start start, bool connectOnly = false) {
        auto headphone = sim::SimBluetooth::quickHeadphone(kAddress, "Alpha");
        // The real link is up for connected and for disconnecting, since a disconnect needs a live
        // connection to close.
        headphone.connected = start == Start::connected || start == Start::disconnecting;
        if (start == Start::failed)
            headphone.firstAttempts = {{ioreturn::timeout, 0}, {ioreturn::timeout, 0}};
        // The flag is passed as a pointer to a SavedDevice member; null saves the headphone with
        // no flag set.
        saveHeadphone(headphone, connectOnly ? &BluetoothManager::SavedDevice::connectOnly : nullptr);
        make();
        switch (start) {
        // With no refresh and no connect, the manager has no phase for the headphone yet.
        case Start::absent:
            break;
        case Start::disconnected:
        case Start::connected:
            manager->refresh();
            break;
        case Start::failed:
            manager->connect(kAddress, ConnectReason::user);
            clock.advance(2);
            break;
        case Start::connecting:
            // Holding the queue before the connect leaves the phase at connecting with the open
            // not yet run.
            btQueue().setMode(sim::SimQueue::Mode::hold);
            manager->connect(kAddress, ConnectReason::user);
            break;
        case Start::disconnecting:
            manager->refresh();
            btQueue().setMode(sim::SimQueue::Mode::hold);
            manager->disconnect(kAddress);
            break;
        }
        // Records are cleared so each case checks only what the following toggle or refresh does.
        clearRecords();
    }
};

struct ManagerTest : ::testing::Test, ManagerRig {};

} // namespace

// Each case gives a start, the opens and closes the toggle causes, the final phase kind and the
// events. Every case gets a fresh rig, and the queue is set running after the toggle so a held
// open or close goes through.
TEST(BluetoothManager, ToggleActsByPhase) {
    struct Case {
        Start start;
        bool connectOnly;
        std::size_t opens, closes;
        Kind after;
        std::vector<std::string> events;
    };
    const std::string connected = "connected " + kKey + " user", disconnected = "disconnected " + kKey;
    const Case cases[] = {
        {Start::absent, false, 1, 0, Kind::connected, {connected}},
        {Start::disconnected, false, 1, 0, Kind::connected, {connected}},
        {Start::failed, false, 1, 0, Kind::connected, {connected}},
        // Ignored: only the pending open or close runs.
        {Start::connecting, false, 1, 0, Kind::connected, {connected}},
        // The disconnect notification and then the settle both report the disconnection.
        {Start::disconnecting, false, 0, 1, Kind::disconnected, {disconnected, disconnected}},
        {Start::connected, false, 0, 1, Kind::disconnected, {disconnected, disconnected}},
        // A connect-only device is made the output again, nothing is closed.
        {Start::connected, true, 0, 0, Kind::connected, {connected}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(nameOf(c.start)) + (c.connectOnly ? " connect-only" : ""));
        ManagerRig t;
        t.reach(c.start, c.connectOnly);
        // The address is in colon form, while kKey and phase keys use the lower-case dashed form,
        // so the manager normalises the address it is given.
        t.manager->toggle("aa:bb:cc:dd:ee:01");
        t.btQueue().setMode(sim::SimQueue::Mode::run);
        t.clock.advance(10);
        EXPECT_EQ(t.opens(), c.opens);
        EXPECT_EQ(t.closes(), c.closes);
        EXPECT_EQ(t.phaseOf()->kind, c.after);
        EXPECT_EQ(t.events, c.events);
    }
}

// Trace of the schedules: for user, the first open at 0 times out after 5 s and the second follows
// a 1.5 s pause at 6.5 s. For wake, notReady returns at once and pauses of 3, 6 and 9 s give opens
// at 0, 3, 9 and 18. For repair, the second open at 6.5 s connects.
TEST(BluetoothManager, RetriesFollowTheReasonsSchedule) {
    const IOReturn timeout = ioreturn::timeout, notReady = ioreturn::notReady;
    struct Case {
        const char* name;
        ConnectReason reason;
        std::vector<Outcome> script;
        std::vector<double> openTimes;
        std::vector<std::string> log;
        BluetoothManager::Phase after;
        bool completion;
    };
    const std::string k = kKey;
    const Case cases[] = {
        {"user: two time-outs, one 1.5 s pause",
         ConnectReason::user,
         {{timeout, 5}, {timeout, 5}},
         {0, 6.5},
         {"connecting " + k + " (user, attempt 1)", "connecting " + k + " (user, attempt 2)",
          "connect failed for " + k + ": 0xe00002d6"},
         BluetoothManager::Phase::failed("The device did not answer"),
         false},
        {"wake: four attempts, pauses of 3, 6 and 9 s",
         ConnectReason::wake,
         {{notReady, 0}, {notReady, 0}, {notReady, 0}, {notReady, 0}},
         {0, 3, 9, 18},
         {"connecting " + k + " (wake, attempt 1)", "connecting " + k + " (wake, attempt 2)",
          "connecting " + k + " (wake, attempt 3)", "connecting " + k + " (wake, attempt 4)",
          "connect failed for " + k + ": 0xe00002d8"},
         BluetoothManager::Phase::failed("Bluetooth is off"),
         false},
        {"repair: second attempt connects",
         ConnectReason::repair,
         {{timeout, 5}},
         {0, 6.5},
         {"connecting " + k + " (repair, attempt 1)", "connecting " + k + " (repair, attempt 2)"},
         BluetoothManager::Phase::connected(),
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ManagerRig t;
        t.saveHeadphone(sim::SimBluetooth::quickHeadphone(kAddress, "Alpha"));
        t.bluetooth.scriptConnect(kAddress, c.script);
        t.make();
        std::vector<bool> results;
        // The completion is called exactly once in every case, so results holds a single value.
        t.manager->connect(kAddress, c.reason, 1, [&](bool ok) { results.push_back(ok); });
        t.clock.advance(60);
        // callTimes returns the virtual time of each open call for this key.
        EXPECT_EQ(t.bluetooth.callTimes("open", kKey), c.openTimes);
        EXPECT_EQ(t.logLines(), c.log);
        EXPECT_EQ(t.phaseOf(), c.after);
        EXPECT_EQ(results, std::vector<bool>{c.completion});
    }
}

// An unknown address fails with "Unknown device" and a false completion after one logged attempt.
// It starts no retry and leaves no timer, which shows no fast poll began.
TEST_F(ManagerTest, UnknownDeviceFailsAtOnceWithoutRetry) {
    make();
    std::vector<bool> results;
    manager->connect("11:22:33:44:55:66", ConnectReason::user, 1, [&](bool ok) { results.push_back(ok); });
    clock.advance(10);
    EXPECT_EQ(phaseOf("11-22-33-44-55-66"), Phase::failed("Unknown device"));
    EXPECT_EQ(results, std::vector<bool>{false});
    EXPECT_THAT(logLines(), ElementsAre("connecting 11-22-33-44-55-66 (user, attempt 1)"));
    EXPECT_TRUE(clock.activeTimers().empty()); // no fast poll
}

// Statuses missing from the mapping, such as 1, fall back to "Could not connect".
TEST(BluetoothManagerDescribe, MapsStatusesToMessages) {
    const std::pair<IOReturn, const char*> cases[] = {
        {ioreturn::offline, "Bluetooth is off"},
        {ioreturn::notReady, "Bluetooth is off"},
        {ioreturn::timeout, "The device did not answer"},
        {ioreturn::notFound, "The device is out of range"},
        {ioreturn::noDevice, "The device is out of range"},
        {ioreturn::error, "Could not connect"},
        {1, "Could not connect"},
    };
    for (const auto& [status, message] : cases)
        EXPECT_EQ(BluetoothManager::describe(status), message) << status;
}

// A connect to a device whose link is already up reports connected with the caller's reason and
// never calls open.
TEST_F(ManagerTest, AlreadyConnectedDeviceConnectsWithoutOpenCall) {
    auto headphone = sim::SimBluetooth::quickHeadphone(kAddress, "Alpha");
    headphone.connected = true;
    saveHeadphone(headphone);
    make();
    manager->connect(kAddress, ConnectReason::wake);
    clock.advance(1);
    EXPECT_EQ(opens(), 0u);
    EXPECT_THAT(events, ElementsAre("connected " + kKey + " wake"));
}

// Refresh leaves phases in transit alone, and it keeps a failed phase, with its message, while the
// link stays down. Any other phase that disagrees with the real link moves to it, and a link found
// up is reported as an external connect.
TEST(BluetoothManager, RefreshReconcilesPhaseWithRealState) {
    struct Case {
        Start start;
        bool connected;
        std::optional<Kind> after; // none: unchanged
        std::vector<std::string> events;
    };
    const std::string external = "connected " + kKey + " external", disconnected = "disconnected " + kKey;
    const Case cases[] = {
        {Start::absent, true, Kind::connected, {external}},
        {Start::absent, false, Kind::disconnected, {}},
        {Start::disconnected, true, Kind::connected, {external}},
        {Start::disconnected, false, std::nullopt, {}},
        {Start::failed, true, Kind::connected, {external}},
        {Start::failed, false, std::nullopt, {}}, // the message stays
        {Start::connecting, true, std::nullopt, {}},
        {Start::connecting, false, std::nullopt, {}},
        {Start::disconnecting, true, std::nullopt, {}},
        {Start::disconnecting, false, std::nullopt, {}},
        {Start::connected, true, std::nullopt, {}},
        {Start::connected, false, Kind::disconnected, {disconnected}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(nameOf(c.start)) + (c.connected ? ", connected" : ", not connected"));
        ManagerRig t;
        t.reach(c.start);
        // These change the real link without the manager acting; their notifications wait until
        // the clock advances, which this case never does.
        if (c.connected)
            t.bluetooth.connectOnItsOwn(kAddress);
        else
            t.bluetooth.dropOnItsOwn(kAddress);
        auto before = t.phaseOf();
        int changesBefore = t.changes;
        t.manager->refresh(); // notifications of the change are not delivered yet
        if (c.after)
            EXPECT_EQ(t.phaseOf()->kind, *c.after);
        else
            EXPECT_EQ(t.phaseOf(), before);
        // A refresh that changes the phase counts exactly one change; one that leaves it alone
        // counts none.
        EXPECT_EQ(t.changes - changesBefore, t.phaseOf() == before ? 0 : 1);
        EXPECT_EQ(t.events, c.events);
    }
}

// A device that is paired but not saved gets no phase, and the only timer left is the 30 s poll
// with a 10 s tolerance.
TEST_F(ManagerTest, RefreshWithoutSavedDevicesDoesNothingAndPollKeepsRunning) {
    bluetooth.pair(sim::SimBluetooth::quickHeadphone(kAddress, "Alpha"));
    make().start();
    clock.advance(95);
    EXPECT_TRUE(manager->phase().empty());
    ASSERT_EQ(clock.activeTimers().size(), 1u);
    EXPECT_EQ(clock.activeTimers()[0].interval, 30);
    EXPECT_EQ(clock.activeTimers()[0].tolerance, 10);
}

// The connect notification may arrive before the open's own result, and the two together still
// report one user connect.
TEST_F(ManagerTest, ConnectNotificationBeforeOpenResultReportsOneUserConnect) {
    saveHeadphone(sim::SimBluetooth::quickHeadphone(kAddress, "Alpha"));
    make().start();
    manager->toggle(kAddress);
    clock.advance(5);
    EXPECT_EQ(phaseOf(), Phase::connected());
    EXPECT_THAT(events, ElementsAre("connected " + kKey + " user"));
}

// Refresh sees the drop and reports it, then the toggle's open runs for 5 s. The stale drop
// notification arrives at 3 s, during the open, and leaves the phase at connecting until the open
// succeeds at 5 s.
TEST_F(ManagerTest, DisconnectNotificationWhileConnectingKeepsConnecting) {
    auto headphone = sim::SimBluetooth::quickHeadphone(kAddress, "Alpha");
    headphone.connected = true;
    saveHeadphone(headphone);
    make().start();
    clearRecords();
    bluetooth.setNotificationDelay(3);
    bluetooth.scriptConnect(kAddress, {{ioreturn::success, 5}});
    bluetooth.dropOnItsOwn(kAddress); // its notification arrives at 3 s
    manager->refresh();
    manager->toggle(kAddress);
    clock.advance(4);
    EXPECT_EQ(phaseOf(), Phase::connecting());
    clock.advance(5);
    EXPECT_EQ(phaseOf(), Phase::connected());
    EXPECT_THAT(events, ElementsAre("disconnected " + kKey, "connected " + kKey + " user"));
    // The fresh registration notices the next drop.
    bluetooth.setNotificationDelay(0);
    bluetooth.dropOnItsOwn(kAddress);
    clock.runDue();
    EXPECT_EQ(phaseOf(), Phase::disconnected());
}

// Notifications for a paired device that is not saved create no phase and no event.
TEST_F(ManagerTest, NotificationsOnlyConcernSavedDevices) {
    saveHeadphone(sim::SimBluetooth::quickHeadphone(kAddress, "Alpha"));
    bluetooth.pair(sim::SimBluetooth::quickHeadphone("11-22-33-44-55-66", "Other"));
    make().start();
    clearRecords();
    bluetooth.connectOnItsOwn("11-22-33-44-55-66");
    bluetooth.connectOnItsOwn(kAddress);
    clock.runDue();
    EXPECT_FALSE(manager->phase("11-22-33-44-55-66"));
    EXPECT_THAT(events, ElementsAre("connected " + kKey + " external"));
}

// Without a disconnect registration only the 30 s poll notices the drop: the phase is still
// connected at 29 s and disconnected at 30 s.
TEST_F(ManagerTest, RefusedDisconnectRegistrationLeavesItToThePoll) {
    auto headphone = sim::SimBluetooth::quickHeadphone(kAddress, "Alpha");
    headphone.connected = true;
    saveHeadphone(headphone);
    bluetooth.refuseDisconnectRegistration(kAddress);
    make().start();
    bluetooth.dropOnItsOwn(kAddress);
    clock.advance(29);
    EXPECT_EQ(phaseOf(), Phase::connected());
    clock.advance(1);
    EXPECT_EQ(phaseOf(), Phase::disconnected());
}

// Fast-poll timers are recognised by their 1 s interval and 0.2 s tolerance. After the connect at
// 1.2 s, the drop is caught by the tick at 2.2 s despite its 100 s notification delay. The timer
// still exists at 11.2 s and is gone by 12.2 s.
TEST_F(ManagerTest, FastPollRunsForTenSecondsAfterAConnect) {
    saveHeadphone(sim::SimBluetooth::quickHeadphone(kAddress, "Alpha"));
    make().start();
    auto fastTimers = [&] {
        int n = 0;
        for (const auto& t : clock.activeTimers())
            n += t.interval == 1.0 && t.tolerance == 0.2;
        return n;
    };
    manager->toggle(kAddress);
    clock.advance(1.2); // connected at 1.2 s
    EXPECT_EQ(fastTimers(), 1);
    // A drop whose notification is late is noticed by the next tick.
    bluetooth.setNotificationDelay(100);
    bluetooth.dropOnItsOwn(kAddress);
    clock.advance(1.0);
    EXPECT_EQ(phaseOf(), Phase::disconnected());
    clock.advance(9.0);
    EXPECT_EQ(fastTimers(), 1);
    clock.advance(1.0);
    EXPECT_EQ(fastTimers(), 0);
}

// A click on connect between the close and its settle: the newer connect owns the phase, the settle
// must neither end `connecting` nor report a second disconnection.
TEST_F(ManagerTest, SettleLeavesANewerConnectAlone) {
    auto headphone = sim::SimBluetooth::quickHeadphone(kAddress, "Alpha");
    headphone.connected = true;
    saveHeadphone(headphone);
    make().start();
    clearRecords();
    manager->toggle(kAddress); // closed at 0.3 s, the notification ends `disconnecting`; settle at 1.3 s
    clock.advance(0.5);
    ASSERT_EQ(phaseOf(), Phase::disconnected());
    manager->toggle(kAddress); // open from 0.5 s to 1.7 s
    clock.advance(1.0);
    // At 1.5 s the settle due at 1.3 s has passed, and the phase is still the newer connect's.
    EXPECT_EQ(phaseOf(), Phase::connecting());
    clock.advance(0.5);
    EXPECT_EQ(phaseOf(), Phase::connected());
    EXPECT_THAT(events, ElementsAre("disconnected " + kKey, "connected " + kKey + " user"));
}

// A refused connect registration must not make a later start stack a second poll.
TEST_F(ManagerTest, StartRunsOnceEvenWhenTheConnectRegistrationIsRefused) {
    // Although each start retries the refused registration, a second start adds no second poll
    // timer.
    saveHeadphone(sim::SimBluetooth::quickHeadphone(kAddress, "Alpha"));
    bluetooth.refuseConnectRegistration();
    make().start();
    manager->start();
    EXPECT_EQ(clock.activeTimers().size(), 1u);
}

// The close fails after 0.3 s, yet the completion still runs and the phase stays disconnecting.
// The settle 1 s later finds the link still up and returns to connected, logging the failure but
// reporting no event.
TEST_F(ManagerTest, FailedCloseIsLoggedAndSettleFollowsTheRealState) {
    auto headphone = sim::SimBluetooth::quickHeadphone(kAddress, "Alpha");
    headphone.connected = true;
    saveHeadphone(headphone);
    bluetooth.scriptClose(kAddress, {{ioreturn::error, 0.3}});
    make().start();
    clearRecords();
    bool completed = false;
    manager->disconnect(kAddress, [&] { completed = true; });
    clock.advance(0.3);
    EXPECT_TRUE(completed);
    EXPECT_EQ(phaseOf(), Phase::disconnecting());
    clock.advance(1.0);
    EXPECT_EQ(phaseOf(), Phase::connected());
    EXPECT_THAT(logLines(), ElementsAre("disconnect failed for " + kKey + ": 0xe00002bc"));
    EXPECT_THAT(events, IsEmpty());
}

// Only a is both connected and flagged: b is connected without the flag, and c is flagged but not
// connected. The phase waits for the disconnect notification, which runDue delivers.
TEST_F(ManagerTest, SleepClosesOnlyConnectedDisconnectOnSleepDevices) {
    auto a = sim::SimBluetooth::quickHeadphone("AA:00:00:00:00:01", "Alpha");
    auto b = sim::SimBluetooth::quickHeadphone("AA:00:00:00:00:02", "Bravo");
    auto c = sim::SimBluetooth::quickHeadphone("AA:00:00:00:00:03", "Charlie");
    a.connected = b.connected = true;
    saveHeadphone(a, &BluetoothManager::SavedDevice::disconnectOnSleep);
    saveHeadphone(b);
    saveHeadphone(c, &BluetoothManager::SavedDevice::disconnectOnSleep);
    make().start();
    clearRecords();
    power.sleep();
    EXPECT_EQ(closes("aa-00-00-00-00-01"), 1u);
    EXPECT_EQ(closes("aa-00-00-00-00-02") + closes("aa-00-00-00-00-03"), 0u);
    EXPECT_FALSE(bluetooth.isConnected("aa-00-00-00-00-01"));
    EXPECT_THAT(logLines(), ElementsAre("disconnecting Alpha for sleep"));
    EXPECT_EQ(phaseOf("aa-00-00-00-00-01"), Phase::connected()); // left to the notification
    clock.runDue();
    EXPECT_EQ(phaseOf("aa-00-00-00-00-01"), Phase::disconnected());
}

// Trace: sleep and wake at 0 s, then sleep at 1 s, which cancels the wake work due at 3 s. The
// second wake at 11 s opens a at 14 s. b keeps its link through sleep, and c has no connectOnWake
// flag, so neither is opened. setRefusalAfterWake(0) removes the refusal that follows a wake.
TEST_F(ManagerTest, WakeConnectsThreeSecondsLaterUnlessSleepCancelsIt) {
    auto a = sim::SimBluetooth::quickHeadphone("AA:00:00:00:00:01", "Alpha");
    auto b = sim::SimBluetooth::quickHeadphone("AA:00:00:00:00:02", "Bravo");
    b.connected = b.keepsLinkInSleep = true;
    bluetooth.setRefusalAfterWake(0);
    saveHeadphone(a, &BluetoothManager::SavedDevice::connectOnWake);
    saveHeadphone(b, &BluetoothManager::SavedDevice::connectOnWake);
    saveHeadphone(sim::SimBluetooth::quickHeadphone("AA:00:00:00:00:03", "Charlie"));
    make().start();
    clearRecords();

    power.sleep();
    power.wake();
    clock.advance(1);
    power.sleep(); // cancels the pending wake work
    clock.advance(10);
    EXPECT_EQ(opens("aa-00-00-00-00-01"), 0u);

    power.wake();
    clock.advance(2.9);
    EXPECT_EQ(opens("aa-00-00-00-00-01"), 0u);
    clock.advance(0.1);
    EXPECT_EQ(bluetooth.callTimes("open", "aa-00-00-00-00-01"), std::vector<double>{14});
    EXPECT_EQ(opens("aa-00-00-00-00-02") + opens("aa-00-00-00-00-03"), 0u);
    clock.advance(2);
    EXPECT_THAT(events, ElementsAre("connected aa-00-00-00-00-01 wake"));
}

// Two wake notifications within 3 s run the wake work twice; the second must not start a second connect
// of a device the first one is still connecting.
TEST_F(ManagerTest, WakeSkipsADeviceAlreadyConnecting) {
    // The open takes 6 s, so the second wake's work at 4 s finds the device still connecting and
    // starts no second open.
    saveHeadphone(sim::SimBluetooth::quickHeadphone(kAddress, "Alpha"),
                  &BluetoothManager::SavedDevice::connectOnWake);
    bluetooth.scriptConnect(kAddress, {{ioreturn::success, 6}});
    bluetooth.setRefusalAfterWake(0);
    make().start();
    power.wake();
    clock.advance(1);
    power.wake();
    clock.advance(20);
    EXPECT_THAT(events, ElementsAre("connected " + kKey + " wake"));
    EXPECT_EQ(opens(), 1u);
}

// In sleep the headphone drops its link; the stack refuses the first wake attempt, a later one connects.
TEST_F(ManagerTest, WakeConnectsThroughTheStacksRefusalAfterWaking) {
    // Here the default refusal after a wake applies. The wake at 3600 s makes the first open at
    // 3603 s; it is refused, the retry 3 s later at 3606 s connects, and the check at 3607.2 s
    // sees connected.
    auto headphone = sim::SimBluetooth::quickHeadphone(kAddress, "Alpha");
    headphone.connected = true;
    saveHeadphone(headphone, &BluetoothManager::SavedDevice::connectOnWake);
    make().start();
    clearRecords();
    power.sleep();
    clock.runDue();
    EXPECT_EQ(phaseOf(), Phase::disconnected());
    clock.advance(3600);
    power.wake(); // opens refused for 4 s
    clock.advance(3);
    EXPECT_EQ(phaseOf(), Phase::connecting());
    clock.advance(4.2); // second attempt 3 s after the first
    EXPECT_EQ(phaseOf(), Phase::connected());
    EXPECT_THAT(bluetooth.callTimes("open", kKey), ElementsAre(3603, 3606));
    EXPECT_THAT(events, ElementsAre("disconnected " + kKey, "connected " + kKey + " wake"));
}

// A disconnect of a device no object can be made for counts as done; the phase must not stay
// `disconnecting`, or every later click is ignored.
TEST_F(ManagerTest, DisconnectOfUnknownDeviceEndsDisconnected) {
    make();
    manager->disconnect("11:22:33:44:55:66");
    clock.advance(2);
    EXPECT_EQ(phaseOf("11-22-33-44-55-66"), Phase::disconnected());
    EXPECT_THAT(events, ElementsAre("disconnected 11-22-33-44-55-66"));
    // The later toggle is not ignored: it tries a connect, which fails as an unknown device, so
    // disconnecting did not stick.
    manager->toggle("11:22:33:44:55:66");
    clock.advance(2);
    EXPECT_EQ(phaseOf("11-22-33-44-55-66"), Phase::failed("Unknown device"));
}

// Only the audio-class devices are listed, keyboards excluded, in the order the system paired
// them. Keys use the dashed lower-case form, a device without a name shows its address as given,
// and the last field follows the real link.
TEST_F(ManagerTest, PairedAudioDevicesKeepsAudioClassInSystemOrder) {
    auto nameless = sim::SimBluetooth::quickHeadphone("CC:00:00:00:00:03", "");
    nameless.connected = true;
    bluetooth.pair(sim::SimBluetooth::quickHeadphone("AA:00:00:00:00:01", "Alpha"));
    bluetooth.pair(sim::SimBluetooth::keyboard("BB:00:00:00:00:02", "Keys"));
    bluetooth.pair(nameless);
    make();
    EXPECT_EQ(manager->pairedAudioDevices(),
              (std::vector<BluetoothManager::Paired>{{"aa-00-00-00-00-01", "Alpha", false},
                                                     {"cc-00-00-00-00-03", "CC:00:00:00:00:03", true}}));
}

// The fast poll also follows a final connect failure and a settle: a device that then connects on its
// own, with no notification, is seen within a second.
TEST(BluetoothManager, FastPollFollowsAFinalFailureAndASettle) {
    // Refusing the connect registration means only a poll can notice the later connect on its own,
    // and the fast poll started by the failure or the settle sees it within 1 s.
    const char* cases[] = {"final connect failure", "settle"};
    for (std::string c : cases) {
        SCOPED_TRACE(c);
        ManagerRig t;
        auto headphone = sim::SimBluetooth::quickHeadphone(kAddress, "Alpha");
        headphone.connected = c == "settle";
        t.saveHeadphone(headphone);
        t.bluetooth.refuseConnectRegistration();
        t.bluetooth.scriptConnect(kAddress, {{ioreturn::timeout, 0}, {ioreturn::timeout, 0}});
        t.make().start(); // a connection seen by the first refresh starts no fast poll
        t.clock.advance(15);
        if (c == "settle")
            t.manager->disconnect(kAddress); // settled at 16.3 s
        else
            t.manager->connect(kAddress, ConnectReason::user); // failed at 16.5 s
        t.clock.advance(3);
        ASSERT_NE(t.phaseOf(), BluetoothManager::Phase::connected());
        t.bluetooth.connectOnItsOwn(kAddress);
        t.clock.advance(1.0);
        EXPECT_EQ(t.phaseOf(), BluetoothManager::Phase::connected());
    }
}

// A connection the manager learns of by notification is watched for its disconnect at once, long
// before the next poll.
TEST_F(ManagerTest, ConnectNotificationWatchesForTheDisconnect) {
    // The connect learnt of by notification registers for its disconnect, so runDue delivers the
    // drop without waiting for the poll.
    saveHeadphone(sim::SimBluetooth::quickHeadphone(kAddress, "Alpha"));
    make().start();
    bluetooth.connectOnItsOwn(kAddress);
    clock.advance(5);
    bluetooth.dropOnItsOwn(kAddress);
    clock.runDue();
    EXPECT_EQ(phaseOf(), Phase::disconnected());
    EXPECT_THAT(events, ElementsAre("connected " + kKey + " external", "disconnected " + kKey));
}

// A saved headphone unpaired while connected: with its notification or without, it ends disconnected
// and is reported once.
TEST(BluetoothManager, UnpairedWhileConnectedEndsDisconnectedOnce) {
    for (bool notified : {true, false}) {
        SCOPED_TRACE(notified ? "with its notification" : "no disconnect registration");
        ManagerRig t;
        auto headphone = sim::SimBluetooth::quickHeadphone(kAddress, "Alpha");
        headphone.connected = true;
        t.saveHeadphone(headphone);
        // The second argument decides whether the disconnect registration is refused. Either way,
        // after the 30 s poll and 60 s more, exactly one disconnect has been reported.
        t.bluetooth.refuseDisconnectRegistration(kAddress, !notified);
        t.make().start();
        t.clearRecords();
        t.bluetooth.unpair(kAddress);
        t.clock.advance(30); // the poll
        EXPECT_EQ(t.phaseOf(), BluetoothManager::Phase::disconnected());
        t.clock.advance(60);
        EXPECT_THAT(t.events, ElementsAre("disconnected " + kKey));
    }
}
