/*
 * Tests VirtualClock, a simulated dispatcher in which time moves only when advance() is called. It
 * runs the main queue, labelled serial queues, one-shot and repeating timers, and blocking calls
 * that consume virtual time. A blocking call parks its queue's item until virtual time reaches its
 * end, so main-queue work due meanwhile runs first and later items on that queue wait. The tests
 * pin down ordering, cancellation, nesting refusals, sync waits, exception recovery and timer
 * lateness.
 */
#include "Platform/Sim/VirtualClock.h"
#include "tests/support/DispatchContract.h"

#include <gtest/gtest.h>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

using tw::sim::SimQueue;
using tw::sim::VirtualClock;

namespace tw::test {
// The contract in virtual time: `settle` advances by the whole time the test allows.
struct VirtualClockRig {
    // Adapts VirtualClock to the shared DispatchContract suite. settle() spends the whole
    // allowance at once, and slack is 0 because virtual time is exact.
    VirtualClock clock;
    tw::Dispatch& dispatch() { return clock; }
    bool settle(const std::function<bool()>& done, double seconds) {
        clock.advance(seconds);
        return done();
    }
    static constexpr double slack = 0;
};
// Runs every DispatchContract test against this rig.
INSTANTIATE_TYPED_TEST_SUITE_P(VirtualClock, DispatchContract, VirtualClockRig);
} // namespace tw::test

TEST(VirtualClock, RepeatingTimerFiresOnScheduleAndRecordsTolerance) {
    VirtualClock clock;
    std::vector<double> fired;
    // Interval 300 with tolerance 60. The tolerance is only recorded here, because no lateness is
    // set.
    auto timer = clock.every(300, 60, [&] { fired.push_back(clock.now()); });

    ASSERT_EQ(clock.activeTimers().size(), 1u);
    EXPECT_EQ(clock.activeTimers()[0].tolerance, 60);

    clock.advance(299.999);
    EXPECT_TRUE(fired.empty());
    // The total is now 900 seconds, so firings land exactly at 300, 600 and 900, with no drift.
    clock.advance(0.001 + 600);
    EXPECT_EQ(fired, (std::vector<double>{300, 600, 900}));

    timer->cancel();
    // After cancel() the timer neither fires nor stays listed in activeTimers.
    clock.advance(3600);
    EXPECT_EQ(fired.size(), 3u);
    EXPECT_TRUE(clock.activeTimers().empty());
}

TEST(VirtualClock, CancelledDelayedWorkNeverRunsAndOthersKeepTheirOrder) {
    VirtualClock clock;
    std::vector<std::string> ran;
    // Expected order: async work runs first at time 0, then the two items due at 1 in insertion
    // order with the cancelled one skipped, then the item at 2. now ends at exactly 5.
    clock.after(2, [&] { ran.push_back("b@2"); });
    auto cancelled = clock.after(1, [&] { ran.push_back("cancelled"); });
    clock.after(1, [&] { ran.push_back("a@1"); });
    clock.async([&] { ran.push_back("now"); });
    cancelled->cancel();

    clock.advance(5);
    EXPECT_EQ(ran, (std::vector<std::string>{"now", "a@1", "b@2"}));
    EXPECT_EQ(clock.now(), 5);
}

TEST(VirtualClock, TimerCanCancelItselfFromItsOwnWork) {
    VirtualClock clock;
    int count = 0;
    tw::CancellableRef timer;
    // The callback captures timer by reference, so on its third run it sees the handle assigned
    // after every() returned. It then stops itself even though 10 seconds pass.
    timer = clock.every(1, 0, [&] {
        if (++count == 3)
            timer->cancel();
    });
    clock.advance(10);
    EXPECT_EQ(count, 3);
}

TEST(VirtualClock, BlockingQueueWorkDelaysItsResultOnTheMainQueue) {
    VirtualClock clock;
    auto queue = clock.queue("tonwell.bluetooth");
    std::vector<std::string> log;
    // Each item logs its start in tenths of a second and blocks the queue for `takes` seconds. It
    // then posts its result to the main queue, stamped when that runs.
    auto post = [&](std::string name, double takes) {
        queue->async([&, name, takes] {
            log.push_back(name + " starts @" + std::to_string(int(clock.now() * 10)));
            clock.blockFor(takes);
            clock.async(
                [&, name] { log.push_back(name + " result @" + std::to_string(int(clock.now() * 10))); });
        });
    };
    post("first", 1.2);
    post("second", 0.5);

    // At 1.0, first is still blocked until 1.2. By 2.0, first's result lands at 1.2 and second
    // starts at 1.2. Second blocks 0.5 and reports at 1.7.
    clock.advance(1.0);
    EXPECT_EQ(log, (std::vector<std::string>{"first starts @0"}));
    clock.advance(1.0);
    EXPECT_EQ(log, (std::vector<std::string>{"first starts @0", "first result @12", "second starts @12",
                                             "second result @17"}));
}

TEST(VirtualClock, HeldQueueRunsOnlyWhenStepped) {
    VirtualClock clock;
    auto& queue = clock.simQueue("tonwell.taps");
    // In hold mode, advancing time runs nothing. Each step() runs one item and returns whether it
    // ran one.
    queue.setMode(SimQueue::Mode::hold);
    int ran = 0;
    queue.async([&] { ++ran; });
    queue.async([&] { ++ran; });
    clock.advance(100);
    EXPECT_EQ(ran, 0);
    EXPECT_TRUE(queue.step());
    EXPECT_EQ(ran, 1);
    // Back in run mode, runDue() drains the remaining item. step() then returns false on the empty
    // queue.
    queue.setMode(SimQueue::Mode::run);
    clock.runDue();
    EXPECT_EQ(ran, 2);
    EXPECT_FALSE(queue.step());
}

TEST(VirtualClock, SameQueueLabelIsOneQueue) {
    VirtualClock clock;
    // The same label yields the same queue object, and a different label yields a distinct one.
    EXPECT_EQ(clock.queue("tonwell.battery").get(), clock.queue("tonwell.battery").get());
    EXPECT_NE(clock.queue("tonwell.battery").get(), clock.queue("tonwell.players").get());
}

// Work run by `advance` that advances again would move time backwards when it returns.
TEST(VirtualClock, AdvanceFromWorkItRunsIsRefused) {
    VirtualClock clock;
    std::vector<double> ran;
    // The nested advance throws. The outer advance still stops at 2, leaving the item at 3 for the
    // next advance.
    clock.after(1, [&] {
        EXPECT_THROW(clock.advance(5), std::logic_error);
        ran.push_back(clock.now());
    });
    clock.after(3, [&] { ran.push_back(clock.now()); });
    clock.advance(2);
    EXPECT_EQ(ran, std::vector<double>{1});
    EXPECT_EQ(clock.now(), 2);
    clock.advance(2);
    EXPECT_EQ(ran, (std::vector<double>{1, 3}));
}

TEST(VirtualClock, ItemsOfOneQueueNeverNestInAnyMode) {
    // In both run and immediate modes, async from inside an item queues behind it instead of
    // running nested. step() and runAll() from inside throw.
    for (auto mode : {SimQueue::Mode::run, SimQueue::Mode::immediate}) {
        VirtualClock clock;
        auto& queue = clock.simQueue("tonwell.taps");
        queue.setMode(mode);
        std::vector<std::string> log;
        queue.async([&] {
            log.push_back("first starts");
            queue.async([&] { log.push_back("second"); });
            EXPECT_THROW(queue.step(), std::logic_error);
            EXPECT_THROW(queue.runAll(), std::logic_error);
            log.push_back("first ends");
        });
        clock.runDue();
        EXPECT_EQ(log, (std::vector<std::string>{"first starts", "first ends", "second"}))
            << "mode " << int(mode);
    }

    // An immediate queue's item that would wait on a queue whose item is below it on the stack.
    VirtualClock clock;
    auto& outer = clock.simQueue("tonwell.bluetooth");
    auto& inner = clock.simQueue("tonwell.battery");
    inner.setMode(SimQueue::Mode::immediate);
    bool refused = false;
    // With inner immediate, its item runs while outer's item is still on the stack. outer.sync
    // would then wait on itself, so it is refused.
    outer.async([&] {
        inner.async([&] {
            try {
                outer.sync([] {});
            } catch (const std::logic_error&) {
                refused = true;
            }
        });
    });
    clock.runDue();
    EXPECT_TRUE(refused);
}

TEST(VirtualClock, SyncWaitsForTheQueueAndTheCallerGainsTheTimeItBlocked) {
    VirtualClock clock;
    auto& link = clock.simQueue("tonwell.bluetooth");
    auto battery = clock.queue("tonwell.battery");
    std::vector<std::string> log;
    auto stamp = [&](const std::string& what) { log.push_back(what + " @" + std::to_string(clock.now())); };

    // The link queue is busy until 4. Battery's item starts at 1 and waits in link.sync until 4.
    // The link work then blocks 2 more seconds, so battery resumes at 6.
    link.async([&] { clock.blockFor(4); }); // busy until 4
    clock.after(1, [&] {
        battery->async([&] {
            link.sync([&] {
                stamp("link work");
                clock.blockFor(2);
            });
            stamp("battery resumes");
            clock.async([&] { stamp("battery result"); });
        });
    });
    clock.advance(10);
    EXPECT_EQ(log, (std::vector<std::string>{"link work @4.000000", "battery resumes @6.000000",
                                             "battery result @6.000000"}));

    // The main thread waits too: what fell due meanwhile runs late, after it.
    log.clear();
    // The timer falls due at 10.5.
    clock.after(0.5, [&] { stamp("timer"); });
    // A sync from the main thread also blocks it, moving now from 10 to 11.5.
    link.sync([&] { clock.blockFor(1.5); });
    stamp("main resumes");
    // The timer runs late at 11.5, after the main thread resumes, and advance ends at 11.5 + 1 =
    // 12.5.
    clock.advance(1);
    EXPECT_EQ(log, (std::vector<std::string>{"main resumes @11.500000", "timer @11.500000"}));
    EXPECT_EQ(clock.now(), 12.5);
}

TEST(VirtualClock, WorkThatThrowsLeavesTheClockAsItWas) {
    VirtualClock clock;
    auto& queue = clock.simQueue("tonwell.players");
    std::vector<std::string> log;
    queue.async([&] {
        clock.blockFor(1);
        throw std::runtime_error("script failed");
    });
    queue.async([&] { log.push_back("next item @" + std::to_string(clock.now())); });
    // The exception escapes advance. currentQueue is reset, and time stops at 1 instead of
    // reaching 5.
    EXPECT_THROW(clock.advance(5), std::runtime_error);
    EXPECT_EQ(clock.currentQueue(), "");
    EXPECT_EQ(clock.now(), 1); // where the failing item's blocking call ended

    // Throws from sync and from an immediate-mode async reach the caller and also leave no queue
    // current.
    EXPECT_THROW(queue.sync([] { throw std::runtime_error("sync failed"); }), std::runtime_error);
    queue.setMode(SimQueue::Mode::immediate);
    EXPECT_THROW(queue.async([] { throw std::runtime_error("immediate failed"); }), std::runtime_error);
    EXPECT_EQ(clock.currentQueue(), "");

    clock.after(1, [] { throw std::runtime_error("main work failed"); });
    // The main-queue failure at 2 stops the advance there. The next advance(5) is accepted and
    // ends at 2 + 5 = 7, and the queued item ran only once, at 1.
    EXPECT_THROW(clock.advance(5), std::runtime_error);
    clock.advance(5); // neither refused as nested nor from a queue
    EXPECT_EQ(clock.now(), 7);
    EXPECT_EQ(log, std::vector<std::string>{"next item @1.000000"});
}

TEST(VirtualClock, TimersFireLateWithinTheirToleranceWhenAsked) {
    VirtualClock clock;
    std::vector<std::string> log;
    auto stamp = [&](const std::string& what) {
        return [&, what] { log.push_back(what + " @" + std::to_string(int(clock.now()))); };
    };
    // Lateness is a share of each timer's tolerance. With share 1, the battery timer (tolerance 2)
    // fires at 10 + 2 = 12. Timers with NaN tolerance, and after() work, fire on time.
    clock.setTimerLateness(1);
    auto battery = clock.every(10, 2, stamp("battery"));
    auto poll = clock.every(5, std::numeric_limits<double>::quiet_NaN(), stamp("poll")); // no tolerance
    clock.after(11, stamp("one-shot"));
    clock.advance(12);
    // Battery was already armed for 20 + 1 × 2 = 22 and keeps it. Its next firing uses the new
    // share: 30 + 0.5 × 2 = 31. Firings stay anchored to the 10-second grid rather than drifting.
    clock.setTimerLateness(0.5); // armed timers keep their next firing
    clock.advance(12);
    EXPECT_EQ(log, (std::vector<std::string>{"poll @5", "poll @10", "one-shot @11", "battery @12", "poll @15",
                                             "poll @20", "battery @22"}));
    ASSERT_EQ(clock.activeTimers().size(), 2u);
    EXPECT_EQ(clock.activeTimers()[0].nextFire, 25);
    EXPECT_EQ(clock.activeTimers()[1].nextFire, 31);

    // Shares outside [0, 1], and NaN, are rejected.
    for (double share : {-0.1, 1.1, std::numeric_limits<double>::quiet_NaN()})
        EXPECT_THROW(clock.setTimerLateness(share), std::invalid_argument) << share;
}
// A blocking call returns only when virtual time reaches its end: what happened on the main queue
// meanwhile is visible to the work after the call, and a later start waits for the parked item.
TEST(VirtualClock, BlockingCallSeesTheMainQueueWorkDoneDuringIt) {
    VirtualClock clock;
    auto queue = clock.queue("tonwell.bluetooth");
    bool powered = true;
    std::vector<std::string> log;
    queue->async([&] {
        clock.blockFor(2.0);
        log.push_back(std::string(powered ? "on" : "off") + " @" + std::to_string(int(clock.now() * 10)));
    });
    queue->async([&] { log.push_back("next @" + std::to_string(int(clock.now() * 10))); });
    // This main-queue timer falls inside the bluetooth item's 2-second block. So the item sees
    // powered == false when it resumes.
    clock.after(1.0, [&] { powered = false; });
    clock.advance(1.5);
    EXPECT_TRUE(log.empty());
    // At 1.5 the item is parked in blockFor, and the queue reports itself blocked.
    EXPECT_TRUE(clock.simQueue("tonwell.bluetooth").blocked());
    clock.advance(0.5);
    // Both items report 2.0. The second could not start while the first was parked.
    EXPECT_EQ(log, (std::vector<std::string>{"off @20", "next @20"}));
}

// Work parked in a blocking call is unwound, its captures released, when the clock goes away.
TEST(VirtualClock, ParkedWorkIsReleasedWithTheClock) {
    auto owner = std::make_shared<int>(0);
    std::weak_ptr<int> weak = owner;
    {
        VirtualClock clock;
        // The only strong reference to owner moves into the parked item's captures.
        clock.queue("tonwell.bluetooth")->async([&clock, owner = std::move(owner)] {
            clock.blockFor(5);
            ++*owner;
        });
        clock.advance(1);
        EXPECT_FALSE(weak.expired());
    }
    // Destroying the clock unwinds the parked item before it resumes, so the capture is released
    // and ++*owner never runs.
    EXPECT_TRUE(weak.expired());
}
