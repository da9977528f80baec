#include "Platform/Host/HostDispatch.h"
#include "tests/host/HostTestSupport.h"

#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

namespace tw::host {
namespace {

using test::runUntil;

class HostDispatchTest : public ::testing::Test {
protected:
    HostDispatch dispatch;
    QThread* mainThread = QThread::currentThread();
};

TEST_F(HostDispatchTest, AsyncFromWorkerThreadsRunsOnMainThreadInPostingOrder) {
    std::vector<int> order;
    std::atomic<int> offMain = 0;
    std::thread worker([&] {
        for (int i = 0; i < 100; ++i)
            dispatch.async([&, i] {
                if (QThread::currentThread() != mainThread)
                    ++offMain;
                order.push_back(i);
            });
    });
    worker.join();
    ASSERT_TRUE(runUntil([&] { return order.size() == 100; }));
    EXPECT_EQ(offMain, 0);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(order[i], i);
}

TEST_F(HostDispatchTest, CancelledDelayedWorkNeverRuns) {
    std::atomic<bool> ranCancelled = false, ranCancelledFromWorker = false, ranAfterCancel = false;
    bool sentinel = false;
    auto a = dispatch.after(0.02, [&] { ranCancelled = true; });
    a->cancel();
    auto b = dispatch.after(0.02, [&] { ranCancelledFromWorker = true; });
    std::thread([&] { b->cancel(); }).join();
    // Cancelling after it fired is harmless; dropping a handle does not cancel.
    auto c = dispatch.after(0.01, [&] { ranAfterCancel = true; });
    dispatch.after(0.1, [&] { sentinel = true; });
    ASSERT_TRUE(runUntil([&] { return sentinel; }));
    c->cancel();
    EXPECT_FALSE(ranCancelled);
    EXPECT_FALSE(ranCancelledFromWorker);
    EXPECT_TRUE(ranAfterCancel);
    EXPECT_TRUE(a->isCancelled());
}

TEST_F(HostDispatchTest, DelayedWorkFromWorkerThreadRunsOnMainThreadNotEarly) {
    std::atomic<double> firedAt = -1;
    std::atomic<bool> onMain = false;
    double start = dispatch.now();
    std::thread([&] {
        dispatch.after(0.05, [&] {
            onMain = QThread::currentThread() == mainThread;
            firedAt = dispatch.now();
        });
    }).join();
    ASSERT_TRUE(runUntil([&] { return firedAt >= 0; }));
    EXPECT_TRUE(onMain);
    EXPECT_GE(firedAt - start, 0.045);
}

TEST_F(HostDispatchTest, RepeatingTimerFiresUntilCancelled) {
    int fired = 0;
    CancellableRef timer;
    timer = dispatch.every(0.01, 0.0, [&] {
        if (++fired == 3)
            timer->cancel();
    });
    ASSERT_TRUE(runUntil([&] { return fired == 3; }));
    bool sentinel = false;
    dispatch.after(0.05, [&] { sentinel = true; });
    ASSERT_TRUE(runUntil([&] { return sentinel; }));
    EXPECT_EQ(fired, 3);
}

TEST(HostDispatchTimerType, ToleranceChoosesHowPreciseTheTimerIs) {
    struct Case {
        double interval, tolerance;
        Qt::TimerType type;
    } cases[] = {
        {300, 60, Qt::VeryCoarseTimer}, {1.0, 0.3, Qt::CoarseTimer}, {10, 1, Qt::VeryCoarseTimer},
        {0.5, 1, Qt::CoarseTimer},      {2.5, 1, Qt::CoarseTimer},   {3, 0.1, Qt::PreciseTimer},
        {1.0, 0.0, Qt::PreciseTimer},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HostDispatch::timerType(c.interval, c.tolerance), c.type)
            << c.interval << " " << c.tolerance;
}

TEST_F(HostDispatchTest, QueueRunsWorkOffMainThreadInOrderAndPostsBack) {
    auto queue = dispatch.queue("com.marbleford.test");
    EXPECT_EQ(queue, dispatch.queue("com.marbleford.test"));
    EXPECT_NE(queue, dispatch.queue("com.marbleford.other"));
    EXPECT_EQ(queue->label(), "com.marbleford.test");

    std::mutex mutex;
    std::vector<int> ran;
    std::atomic<int> onMain = 0;
    std::vector<int> results;
    for (int i = 0; i < 50; ++i)
        queue->async([&, i] {
            if (QThread::currentThread() == mainThread)
                ++onMain;
            {
                std::lock_guard lock(mutex);
                ran.push_back(i);
            }
            dispatch.async([&, i] { results.push_back(i); });
        });
    ASSERT_TRUE(runUntil([&] { return results.size() == 50; }));
    EXPECT_EQ(onMain, 0);
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(ran[i], i);
        EXPECT_EQ(results[i], i);
    }
}

TEST(HostDispatchLifetime, WorkPostedAfterDestructionIsDropped) {
    auto dispatch = std::make_unique<HostDispatch>();
    auto queue = dispatch->queue("com.marbleford.late");
    auto timer = dispatch->after(0.01, [] { FAIL() << "ran after destruction"; });
    dispatch->async([] { FAIL() << "ran after destruction"; });
    dispatch.reset();
    timer->cancel();
    QCoreApplication::processEvents();
    QThread::msleep(20);
    QCoreApplication::processEvents();
}

TEST(HostDispatchLifetime, WorkThatAsksForAQueueDuringDestructionDoesNotDeadlockIt) {
    auto helper = test::startHelper("dispatch-teardown", {});
    EXPECT_EQ(test::finish(*helper, std::chrono::seconds(10)), 0);
}

} // namespace
} // namespace tw::host
