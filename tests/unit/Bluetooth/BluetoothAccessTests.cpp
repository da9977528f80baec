/*
 * Tests that BluetoothAccess runs work at once when Bluetooth use is already allowed. Otherwise it
 * creates one central manager, lets the simulated prompt answer and holds queued actions until the
 * authorization becomes allowed. The VirtualClock delivers the simulated stack's state updates, so
 * tests advance it before checking results, and the recording notification center lets them count
 * `changed` posts. Waiting work is keyed by name: a repeated name keeps its first place, and the
 * queue stops at maxWaiters, logging what it drops. The last test covers the process-wide install,
 * shared and reset calls.
 */
#include "Core/Bluetooth/BluetoothAccess.h"
#include "Core/Log.h"
#include "Platform/Sim/RecordingNotificationCenter.h"
#include "Platform/Sim/SimBluetooth.h"
#include "Platform/Sim/SimBundle.h"
#include "Platform/Sim/SimSystemLog.h"
#include "Platform/Sim/VirtualClock.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace tw;
using Auth = BluetoothAuthorization;

namespace {

// Members initialise in declaration order, so the clock exists before the simulated Bluetooth, and
// access is built from the three members declared above it.
struct AccessTest : ::testing::Test {
    sim::VirtualClock clock;
    sim::SimBluetooth bluetooth{clock};
    sim::RecordingNotificationCenter notifications;
    BluetoothAccess access{bluetooth, clock, notifications};
    std::vector<std::string> ran;

    // Each returned action appends its name to `ran`, so a test reads both whether and in what
    // order actions ran.
    Work action(std::string name) {
        return [this, name] { ran.push_back(name); };
    }
    // The comparison yields a bool, so each matching post adds 1 and each other post adds 0.
    std::size_t changedPosts() const {
        std::size_t n = 0;
        for (const auto& p : notifications.posted())
            n += p.name == BluetoothAccess::changed;
        return n;
    }
};

} // namespace

// With access already allowed, the action runs inside whenAllowed; later power changes create no
// central manager and post no change.
TEST_F(AccessTest, AllowedRunsAtOnceWithoutCentralManager) {
    access.whenAllowed("a", action("a"));
    EXPECT_EQ(ran, std::vector<std::string>{"a"});
    bluetooth.setPowered(false);
    bluetooth.setPowered(true);
    clock.advance(1);
    EXPECT_EQ(bluetooth.centralManagersMade(), 0);
    EXPECT_EQ(changedPosts(), 0u);
}

// The prompt is answered 4 s after it appears. At 3.9 s only the update that follows creation has
// posted; at 4.0 s the answer runs a, b and c in queue order. The two power toggles then post
// twice more, for 4 in total, but run nothing again.
TEST_F(AccessTest, QueuedActionsRunInOrderOnceTheUserAllows) {
    bluetooth.setAuthorization(Auth::notDetermined);
    bluetooth.answerPrompt(Auth::allowedAlways, 4.0);
    access.whenAllowed("a", action("a"));
    access.whenAllowed("b", action("b"));
    access.whenAllowed("c", action("c"));
    EXPECT_EQ(bluetooth.centralManagersMade(), 1);
    EXPECT_EQ(bluetooth.promptsShown(), 1);
    EXPECT_FALSE(bluetooth.powerAlertRequested());
    EXPECT_FALSE(access.isDenied());

    clock.advance(3.9);
    EXPECT_TRUE(ran.empty());
    EXPECT_EQ(changedPosts(), 1u); // the state update after creation
    clock.advance(0.1);
    EXPECT_EQ(ran, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(changedPosts(), 2u);

    // Each ran once; later state updates find nothing queued.
    bluetooth.setPowered(false);
    bluetooth.setPowered(true);
    clock.advance(1);
    EXPECT_EQ(ran.size(), 3u);
    EXPECT_EQ(changedPosts(), 4u);
}

TEST_F(AccessTest, RefusedKeepsActionsUntilAllowedInSystemSettings) {
    // Both refusals behave alike: after the answer at 2 s isDenied holds, a second action also
    // waits, and no second central manager is made. Switching to allowedAlways and advancing by 0
    // delivers the update, which runs 1 and then 2.
    for (auto refusal : {Auth::denied, Auth::restricted}) {
        SCOPED_TRACE(static_cast<int>(refusal));
        sim::VirtualClock c;
        sim::SimBluetooth bt{c};
        InProcessNotificationCenter n;
        BluetoothAccess a{bt, c, n};
        std::vector<int> runs;
        bt.setAuthorization(Auth::notDetermined);
        bt.answerPrompt(refusal, 2.0);
        a.whenAllowed("one", [&] { runs.push_back(1); });
        c.advance(5);
        EXPECT_TRUE(a.isDenied());
        a.whenAllowed("two", [&] { runs.push_back(2); });
        c.advance(5);
        EXPECT_TRUE(runs.empty());
        EXPECT_EQ(bt.centralManagersMade(), 1);

        bt.setAuthorization(Auth::allowedAlways);
        c.advance(0);
        EXPECT_EQ(runs, (std::vector<int>{1, 2}));
    }
}

// While the user refuses, every settings change, toggle and hotkey press asks again: the same work waits
// once, in the place it first took, and the queue has a bound.
TEST_F(AccessTest, RepeatedWorkWaitsOnceAndTheQueueIsBounded) {
    // The drop message goes through Log, so Log is installed against systemLog here and reset at
    // the end for the tests that follow.
    sim::SimSystemLog systemLog;
    sim::SimBundle bundle;
    Log::install(systemLog, bundle, clock, std::nullopt);
    bluetooth.setAuthorization(Auth::denied);
    // These 200 calls use only two names, so only two entries wait; with "toggle b" there are 3.
    for (int i = 0; i < 100; ++i) {
        access.whenAllowed("refresh", action("refresh"));
        access.whenAllowed("toggle a", action("toggle a"));
    }
    access.whenAllowed("toggle b", action("toggle b"));
    EXPECT_EQ(access.waiting(), 3u);

    // This fills the queue to maxWaiters with distinct names, and nothing is logged while it stays
    // under the bound.
    for (std::size_t i = access.waiting(); i < BluetoothAccess::maxWaiters; ++i)
        access.whenAllowed("work " + std::to_string(i), action("work"));
    EXPECT_TRUE(systemLog.messages().empty());
    // A new name over the bound is dropped and logged once. "refresh" already waits, so the next
    // call adds nothing and logs nothing.
    access.whenAllowed("one too many", action("one too many"));
    access.whenAllowed("refresh", action("refresh"));
    EXPECT_EQ(access.waiting(), BluetoothAccess::maxWaiters);
    EXPECT_EQ(systemLog.messages(),
              std::vector<std::string>{"bluetooth access: 32 actions wait already; dropped one too many"});

    bluetooth.setAuthorization(Auth::allowedAlways);
    clock.advance(0);
    // Waiting work runs in first-come order, so the three names queued first run first.
    ASSERT_EQ(ran.size(), BluetoothAccess::maxWaiters);
    EXPECT_EQ(std::vector<std::string>(ran.begin(), ran.begin() + 3),
              (std::vector<std::string>{"refresh", "toggle a", "toggle b"}));
    EXPECT_EQ(access.waiting(), 0u);
    Log::reset();
}

// shared() throws std::logic_error before install and again after reset. install takes the
// unique_ptr, and shared() returns that same object.
TEST(BluetoothAccessShared, InstalledInstanceIsTheSharedOne) {
    sim::VirtualClock clock;
    sim::SimBluetooth bluetooth{clock};
    sim::RecordingNotificationCenter notifications;
    EXPECT_THROW(BluetoothAccess::shared(), std::logic_error);
    auto access = std::make_unique<BluetoothAccess>(bluetooth, clock, notifications);
    auto* raw = access.get();
    BluetoothAccess::install(std::move(access));
    EXPECT_EQ(&BluetoothAccess::shared(), raw);
    BluetoothAccess::reset();
    EXPECT_THROW(BluetoothAccess::shared(), std::logic_error);
}
