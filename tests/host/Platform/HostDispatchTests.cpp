/*
 * Exercises HostDispatch on the real Qt event loop. The shared DispatchContract suite runs through
 * HostDispatchRig, and the tests here check what only real threads show. Work posted with async,
 * after or every from any thread runs on the test's main thread in posting order, while named
 * serial queues run their work on threads of their own. Destruction, stopQueues and endMainQueue
 * decide which queued work still runs and when the state it captured is released. Every test waits
 * through runUntil, which pumps the event loop until a condition holds or time runs out.
 */
#include "Platform/Host/HostDispatch.h"
#include "tests/host/HostTestSupport.h"
#include "tests/support/DispatchContract.h"

#include <QThread>
#include <atomic>
#include <future>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

namespace tw::test {
// The contract on the real event loop, with real seconds.
struct HostDispatchRig {
    host::HostDispatch host;
    Dispatch& dispatch() { return host; }
    // Gives the contract the seconds it asks for plus five more. For example, 0.2 seconds becomes
    // 200 ms plus 5 s. The cast truncates, so 0.0015 seconds becomes 1 ms before the five seconds
    // are added.
    bool settle(const std::function<bool()>& done, double seconds) {
        // A loaded machine runs late; the tests bound lateness themselves.
        return host::test::runUntil(done, std::chrono::milliseconds(static_cast<int>(seconds * 1000)) +
                                              std::chrono::seconds(5));
    }
    static constexpr double slack = 0.1;
};
// Runs every test of the typed DispatchContract suite against this rig.
INSTANTIATE_TYPED_TEST_SUITE_P(HostDispatch, DispatchContract, HostDispatchRig);
} // namespace tw::test

namespace tw::host {
namespace {

using test::runUntil;

class HostDispatchTest : public ::testing::Test {
protected:
    HostDispatch dispatch;
    // Captured while the fixture is built on the test thread, which is the thread that pumps the
    // event loop. The tests compare against it to see where work ran.
    QThread* mainThread = QThread::currentThread();
};

TEST_F(HostDispatchTest, AsyncFromWorkerThreadsRunsOnMainThreadInPostingOrder) {
    // order is written only by the posted work, which should run on the main thread, so it needs
    // no lock. offMain counts any item that ran anywhere else.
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
    // Joining first means all 100 posts are queued before the loop is pumped, so the check covers
    // ordering among queued items.
    worker.join();
    ASSERT_TRUE(runUntil([&] { return order.size() == 100; }));
    EXPECT_EQ(offMain, 0);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(order[i], i);
}

TEST_F(HostDispatchTest, CancelledDelayedWorkNeverRuns) {
    std::atomic<bool> ranCancelled = false, ranCancelledFromWorker = false, ranAfterCancel = false;
    bool sentinel = false;
    // a is cancelled on the posting thread and b on another thread, both before the loop is ever
    // pumped.
    auto a = dispatch.after(0.02, [&] { ranCancelled = true; });
    a->cancel();
    auto b = dispatch.after(0.02, [&] { ranCancelledFromWorker = true; });
    std::thread([&] { b->cancel(); }).join();
    // Cancelling after it fired is harmless; dropping a handle does not cancel.
    auto c = dispatch.after(0.01, [&] { ranAfterCancel = true; });
    // The sentinel fires at 0.1 s, after the 0.01 s and 0.02 s timers were due. Waiting for it
    // gives the cancelled timers their chance to run. c is cancelled only after this, so its work
    // has run.
    dispatch.after(0.1, [&] { sentinel = true; });
    ASSERT_TRUE(runUntil([&] { return sentinel; }));
    c->cancel();
    EXPECT_FALSE(ranCancelled);
    EXPECT_FALSE(ranCancelledFromWorker);
    EXPECT_TRUE(ranAfterCancel);
    // The handle still reports its cancellation after its time has passed.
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
    // Allows 5 ms under the requested 0.05 s for clock resolution. Lateness is not bounded here.
    EXPECT_GE(firedAt - start, 0.045);
}

TEST_F(HostDispatchTest, RepeatingTimerFiresUntilCancelled) {
    int fired = 0;
    // Declared before the call so the closure captures the variable by reference and can cancel
    // through it once every() has assigned it.
    CancellableRef timer;
    timer = dispatch.every(0.01, 0.0, [&] {
        if (++fired == 3)
            timer->cancel();
    });
    ASSERT_TRUE(runUntil([&] { return fired == 3; }));
    bool sentinel = false;
    // After the third firing cancels, this 0.05 s wait spans several 0.01 s intervals, so any
    // further firing would push the count past 3.
    dispatch.after(0.05, [&] { sentinel = true; });
    ASSERT_TRUE(runUntil([&] { return sentinel; }));
    EXPECT_EQ(fired, 3);
}

TEST_F(HostDispatchTest, QueueRunsWorkOffMainThreadInOrderAndPostsBack) {
    auto queue = dispatch.queue("com.marbleford.test");
    // queue() hands back the same object for a label it has seen and a different one for another
    // label.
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
                // ran is written on the queue's thread and read on the main thread afterwards; the
                // lock orders those accesses.
                std::lock_guard lock(mutex);
                ran.push_back(i);
            }
            // Each item posts its result back to the main thread, so results fills there in the
            // order the queue ran the items.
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
    // Both this timer and the async work must stay silent once the dispatch is gone. Two
    // processEvents calls 20 ms apart give each a chance to fire, and a FAIL in either would fail
    // the test. The timer handle outlives the dispatch and is still cancelled afterwards.
    auto timer = dispatch->after(0.01, [] { FAIL() << "ran after destruction"; });
    dispatch->async([] { FAIL() << "ran after destruction"; });
    dispatch.reset();
    timer->cancel();
    QCoreApplication::processEvents();
    QThread::msleep(20);
    QCoreApplication::processEvents();
}

// Queue work must not outlive the dispatch that its results go back to, however long others hold the queue.
TEST(HostDispatchLifetime, DestructionStopsAndJoinsEveryQueueItMade) {
    auto dispatch = std::make_unique<HostDispatch>();
    SerialQueueRef queues[] = {dispatch->queue("com.marbleford.first"),
                               dispatch->queue("com.marbleford.second")};
    std::atomic<int> finished = 0;
    for (auto& queue : queues)
        queue->async([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            ++finished;
        });
    // reset returns only after both 50 ms items have finished, so finished reads 2 without any
    // further waiting.
    dispatch.reset();
    EXPECT_EQ(finished, 2);

    bool ran = false;
    // A queue held past its dispatch takes no more work: neither async nor sync runs its closure.
    queues[0]->async([&] { ran = true; });
    queues[0]->sync([&] { ran = true; });
    EXPECT_FALSE(ran);
}

// A program ends its queues' work before what the work reads goes: queued work runs and is waited for,
// every queue made before or after takes no more, the kept ones carry on.
TEST(HostDispatchLifetime, StoppingTheQueuesWaitsForTheirWorkAndKeepsOnlyThoseKept) {
    HostDispatch dispatch;
    auto named = dispatch.queue("tonwell.first");
    auto own = dispatch.newQueue("tonwell.own");
    auto kept = dispatch.queue("com.marbleford.kept");
    std::atomic<int> finished = 0;
    for (auto& queue : {named, own})
        queue->async([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            ++finished;
        });
    // Stops every queue except those whose labels are listed, waiting for the work already queued
    // on them.
    dispatch.stopQueues({"com.marbleford.kept"});
    EXPECT_EQ(finished, 2);

    std::atomic<int> ran = 0;
    // Covers queues made before the stop, one fetched again by its old label, and ones made
    // afterwards through queue and newQueue; none of them runs work.
    for (auto& queue : {named, own, dispatch.queue("tonwell.first"), dispatch.queue("tonwell.later"),
                        dispatch.newQueue("tonwell.later")})
        queue->sync([&] { ++ran; });
    EXPECT_EQ(ran, 0);
    // The kept queue still runs work, both through the held reference and when it is looked up
    // again by label.
    kept->sync([&] { ++ran; });
    dispatch.queue("com.marbleford.kept")->sync([&] { ++ran; });
    EXPECT_EQ(ran, 2);
}

// After the serial queues, a program ends the main queue before what its work holds goes: pending work
// and timers are let go there and then, what a serial queue's last item posted included, and later work is
// let go at once, never run.
TEST(HostDispatchLifetime, EndingTheMainQueueLetsGoOfItsWorkThereAndThen) {
    HostDispatch dispatch;
    auto held = std::make_shared<int>(0);
    std::weak_ptr<int> watch = held;
    bool ran = false;
    // held is captured by the posted work, by the repeating timer and by what the serial item
    // posts after 50 ms. The int therefore lives while any of them is pending.
    dispatch.async([held, &ran] { ran = true; });
    auto timer = dispatch.every(0.01, 0, [held, &ran] { ran = true; });
    dispatch.queue("tonwell.first")->async([&dispatch, held, &ran] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        dispatch.async([held, &ran] { ran = true; });
    });
    held.reset();
    // stopQueues waits for the serial item, so the work it posted is now pending on the main queue
    // and still holds the int.
    dispatch.stopQueues();
    EXPECT_FALSE(watch.expired());
    // Ending the main queue drops every pending closure without running it, which releases the
    // last copies of the int.
    dispatch.endMainQueue();
    EXPECT_TRUE(watch.expired());

    auto late = std::make_shared<int>(0);
    watch = late;
    // Work posted after the end is let go at once, so the int expires as soon as the local copy is
    // reset.
    dispatch.async([late, &ran] { ran = true; });
    dispatch.after(0.01, [late, &ran] { ran = true; });
    late.reset();
    EXPECT_TRUE(watch.expired());
    // Pumps for 100 ms with a condition that never holds, so anything still scheduled would have
    // its chance to run.
    runUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_FALSE(ran);
    timer->cancel();
}

// The queue's last owner is a task on its own worker thread. The first item blocks until the test
// has dropped its reference, then releases its captured copy, so the destructor runs on the
// worker. The second item must still run afterwards, and the future confirms this within 5 s.
TEST(ThreadSerialQueue, LastOwnerLettingGoOnTheWorkerDetachesIt) {
    auto queue = std::make_shared<ThreadSerialQueue>("com.marbleford.own");
    std::promise<void> released;
    auto lastOwnerGone = released.get_future();
    auto done = std::make_shared<std::promise<std::string>>(); // the worker may outlive this test
    auto result = done->get_future();
    queue->async([&, owner = queue]() mutable {
        lastOwnerGone.wait();
        owner.reset(); // the queue's destructor runs here, on its own worker
    });
    queue->async([done] { done->set_value("later work still ran"); });
    queue.reset();
    released.set_value();
    ASSERT_EQ(result.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(result.get(), "later work still ran");
}

TEST(HostDispatchLifetime, WorkThatAsksForAQueueDuringDestructionDoesNotDeadlockIt) {
    // Runs the scenario in a helper started by name and expects it to end with status 0 within 10
    // seconds.
    auto helper = test::startHelper("dispatch-teardown", {});
    EXPECT_EQ(test::finish(*helper, std::chrono::seconds(10)), 0);
}

} // namespace
} // namespace tw::host
