#pragma once

// The contract of Dispatch.h, one set of tests for every dispatch: each test binary instantiates
// `DispatchContract` with a rig of its own kind of time. A rig has
//   Dispatch& dispatch();
//   bool settle(const std::function<bool()>& done, double seconds);  // lets up to `seconds` pass on the
//                                                                    // main thread; returns done()
//   static constexpr double slack;  // how late the rig's main thread may run work beyond the contract
// Times are short, so the real event loop runs them too.

#include "Platform/Dispatch.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace tw::test {

// A log that work on any thread may write.
class SharedLog {
public:
    void add(std::string line) {
        std::lock_guard lock(mutex_);
        lines_.push_back(std::move(line));
    }
    std::vector<std::string> lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    std::size_t size() const { return lines().size(); }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

template <typename Rig> class DispatchContract : public testing::Test {
protected:
    Rig rig;
    Dispatch& d = rig.dispatch();
    SharedLog log;
    std::function<void()> note(std::string line) {
        return [this, line] { log.add(line); };
    }
};
TYPED_TEST_SUITE_P(DispatchContract);

TYPED_TEST_P(DispatchContract, WorkDueAtTheSameTimeRunsInTheOrderItWasScheduled) {
    auto& d = this->d;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    auto scheduleAll = [&](const std::string& from) {
        d.async(this->note(from + " async 1"));
        d.after(0, this->note(from + " after(0) 1"));
        d.async(this->note(from + " async 2"));
        d.after(-1, this->note(from + " after(-1)"));
        d.after(nan, this->note(from + " after(NaN)"));
        d.after(0, this->note(from + " after(0) 2"));
        d.async(this->note(from + " async 3"));
    };
    d.after(0.1, this->note("after(0.1)"));
    scheduleAll("outside");
    d.async([&] { scheduleAll("work"); });
    ASSERT_TRUE(this->rig.settle([&] { return this->log.size() == 15; }, 0.2));
    EXPECT_EQ(this->log.lines(),
              (std::vector<std::string>{"outside async 1", "outside after(0) 1", "outside async 2",
                                        "outside after(-1)", "outside after(NaN)", "outside after(0) 2",
                                        "outside async 3", "work async 1", "work after(0) 1", "work async 2",
                                        "work after(-1)", "work after(NaN)", "work after(0) 2",
                                        "work async 3", "after(0.1)"}));
}

TYPED_TEST_P(DispatchContract, TimerIntervalsMustBePositive) {
    const double intervals[] = {0, -0.0, -1, std::numeric_limits<double>::quiet_NaN(),
                                -std::numeric_limits<double>::infinity()};
    for (double interval : intervals)
        EXPECT_THROW(this->d.every(interval, 0, this->note("fired")), std::invalid_argument) << interval;
    this->d.after(0.05, this->note("end"));
    ASSERT_TRUE(this->rig.settle([&] { return this->log.size() > 0; }, 0.2));
    EXPECT_EQ(this->log.lines(), std::vector<std::string>{"end"});
}

// Work kept after its cancel would hide lifetime faults: what it captured must go with the cancel.
TYPED_TEST_P(DispatchContract, CancellingReleasesTheWorkAtOnce) {
    auto& d = this->d;
    auto captured = std::make_shared<int>(0);
    std::weak_ptr<int> watch = captured;
    CancellableRef handles[] = {d.after(10, [captured] {}), d.every(10, 1, [captured] {})};
    captured.reset();
    for (auto& handle : handles) {
        EXPECT_FALSE(watch.expired());
        handle->cancel();
        EXPECT_TRUE(handle->isCancelled());
    }
    EXPECT_TRUE(watch.expired());

    // From its own work the timer's captures last until that run ends.
    captured = std::make_shared<int>(0);
    watch = captured;
    auto timer = std::make_shared<CancellableRef>();
    *timer = d.every(0.01, 0, [&, timer, captured] {
        (*timer)->cancel();
        this->log.add(watch.expired() ? "released while running" : "kept while running");
    });
    captured.reset();
    ASSERT_TRUE(this->rig.settle([&] { return this->log.size() > 0; }, 0.2));
    EXPECT_EQ(this->log.lines(), std::vector<std::string>{"kept while running"});
    EXPECT_TRUE(watch.expired());
    timer.reset();
}

TYPED_TEST_P(DispatchContract, TimersFireNeverEarlyAndLateByAtMostTheirTolerance) {
    auto& d = this->d;
    const double interval = 0.2, tolerance = 0.05;
    std::vector<double> fired;
    const double start = d.now();
    auto timer = d.every(interval, tolerance, [&] { fired.push_back(d.now()); });
    this->rig.settle([&] { return fired.size() == 3; }, 3 * interval + tolerance + TypeParam::slack);
    timer->cancel();
    ASSERT_EQ(fired.size(), 3u);
    for (std::size_t i = 0; i < fired.size(); ++i) {
        const double due = start + double(i + 1) * interval;
        EXPECT_GE(fired[i], due) << "firing " << i;
        EXPECT_LE(fired[i], due + tolerance + TypeParam::slack) << "firing " << i;
    }
}

TYPED_TEST_P(DispatchContract, QueueItemsNeverNestAndSyncFromTheQueueItselfFails) {
    auto queue = this->d.queue("com.marbleford.contract");
    auto& log = this->log;
    queue->async([&, queue] {
        log.add("first starts");
        queue->async([&] { log.add("second"); });
        try {
            queue->sync([&] { log.add("ran inside"); });
        } catch (const std::logic_error&) {
            log.add("sync refused");
        }
        log.add("first ends");
    });
    // Waits for the items queued before it, and passes its work's failure to the caller.
    queue->sync([] {});
    queue->sync([&] { log.add("synced"); });
    EXPECT_THROW(queue->sync([] { throw std::runtime_error("failed"); }), std::runtime_error);
    queue->sync([&] { log.add("still serving"); });
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"first starts", "sync refused", "first ends", "second",
                                                     "synced", "still serving"}));
}

REGISTER_TYPED_TEST_SUITE_P(DispatchContract, WorkDueAtTheSameTimeRunsInTheOrderItWasScheduled,
                            TimerIntervalsMustBePositive, CancellingReleasesTheWorkAtOnce,
                            TimersFireNeverEarlyAndLateByAtMostTheirTolerance,
                            QueueItemsNeverNestAndSyncFromTheQueueItselfFails);

} // namespace tw::test
