#include "Platform/Sim/VirtualClock.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using tw::sim::SimQueue;
using tw::sim::VirtualClock;

TEST(VirtualClock, RepeatingTimerFiresOnScheduleAndRecordsTolerance) {
    VirtualClock clock;
    std::vector<double> fired;
    auto timer = clock.every(300, 60, [&] { fired.push_back(clock.now()); });

    ASSERT_EQ(clock.activeTimers().size(), 1u);
    EXPECT_EQ(clock.activeTimers()[0].tolerance, 60);

    clock.advance(299.999);
    EXPECT_TRUE(fired.empty());
    clock.advance(0.001 + 600);
    EXPECT_EQ(fired, (std::vector<double>{300, 600, 900}));

    timer->cancel();
    clock.advance(3600);
    EXPECT_EQ(fired.size(), 3u);
    EXPECT_TRUE(clock.activeTimers().empty());
}

TEST(VirtualClock, CancelledDelayedWorkNeverRunsAndOthersKeepTheirOrder) {
    VirtualClock clock;
    std::vector<std::string> ran;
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

    clock.advance(1.0);
    EXPECT_EQ(log, (std::vector<std::string>{"first starts @0"}));
    clock.advance(1.0);
    EXPECT_EQ(log, (std::vector<std::string>{"first starts @0", "first result @12", "second starts @12",
                                             "second result @17"}));
}

TEST(VirtualClock, HeldQueueRunsOnlyWhenStepped) {
    VirtualClock clock;
    auto& queue = clock.simQueue("tonwell.taps");
    queue.setMode(SimQueue::Mode::hold);
    int ran = 0;
    queue.async([&] { ++ran; });
    queue.async([&] { ++ran; });
    clock.advance(100);
    EXPECT_EQ(ran, 0);
    EXPECT_TRUE(queue.step());
    EXPECT_EQ(ran, 1);
    queue.setMode(SimQueue::Mode::run);
    clock.runDue();
    EXPECT_EQ(ran, 2);
    EXPECT_FALSE(queue.step());
}

TEST(VirtualClock, SameQueueLabelIsOneQueue) {
    VirtualClock clock;
    EXPECT_EQ(clock.queue("tonwell.battery").get(), clock.queue("tonwell.battery").get());
    EXPECT_NE(clock.queue("tonwell.battery").get(), clock.queue("tonwell.players").get());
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
    clock.after(1.0, [&] { powered = false; });
    clock.advance(1.5);
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(clock.simQueue("tonwell.bluetooth").blocked());
    clock.advance(0.5);
    EXPECT_EQ(log, (std::vector<std::string>{"off @20", "next @20"}));
}

// Work parked in a blocking call is unwound, its captures released, when the clock goes away.
TEST(VirtualClock, ParkedWorkIsReleasedWithTheClock) {
    auto owner = std::make_shared<int>(0);
    std::weak_ptr<int> weak = owner;
    {
        VirtualClock clock;
        clock.queue("tonwell.bluetooth")->async([&clock, owner = std::move(owner)] {
            clock.blockFor(5);
            ++*owner;
        });
        clock.advance(1);
        EXPECT_FALSE(weak.expired());
    }
    EXPECT_TRUE(weak.expired());
}
