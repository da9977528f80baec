/*
 * Runs queued work in order on one worker thread. Callers append to a mutex-guarded deque and wake
 * the worker. The worker takes one item at a time and runs it outside the lock, so work may queue
 * more work. State is shared with the worker by pointer, so it stays alive after stop() detaches
 * the thread.
 */
#include "ThreadSerialQueue.h"

#include <condition_variable>
#include <deque>
#include <future>
#include <stdexcept>

namespace tw {

struct ThreadSerialQueue::State {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Work> items;
    bool stopping = false;
};

ThreadSerialQueue::ThreadSerialQueue(std::string label)
    : label_(std::move(label)), state_(std::make_shared<State>()), worker_([s = state_] { run(s); }),
      workerId_(worker_.get_id()) {}

ThreadSerialQueue::~ThreadSerialQueue() {
    stop();
}

void ThreadSerialQueue::stop() {
    std::call_once(stopped_, [this] {
        {
            std::lock_guard lock(state_->mutex);
            state_->stopping = true;
        }
        state_->wake.notify_one();
        // The last owner may let go from the queue's own work: joining there would wait forever.
        if (isCurrent())
            worker_.detach();
        else
            worker_.join();
    });
}

bool ThreadSerialQueue::enqueue(Work work) {
    {
        std::lock_guard lock(state_->mutex);
        if (state_->stopping)
            return false;
        state_->items.push_back(std::move(work));
    }
    state_->wake.notify_one();
    return true;
}

void ThreadSerialQueue::async(Work work) {
    enqueue(std::move(work));
}

void ThreadSerialQueue::sync(Work work) {
    // Waiting here would block the only thread that could run the work, so the wait would never
    // end.
    if (isCurrent())
        throw std::logic_error("sync called on its own queue: " + label_);
    std::promise<void> done;
    auto finished = done.get_future();
    // Capturing done by reference holds because the caller waits below whenever the work was
    // queued; on a stopped queue the work is dropped and sync returns without running it.
    bool queued = enqueue([&] {
        try {
            work();
            done.set_value();
        } catch (...) {
            done.set_exception(std::current_exception());
        }
    });
    if (queued)
        finished.get();
}

void ThreadSerialQueue::run(const std::shared_ptr<State>& state) {
    for (;;) {
        Work work;
        {
            std::unique_lock lock(state->mutex);
            state->wake.wait(lock, [&] { return state->stopping || !state->items.empty(); });
            // While items remain, the worker keeps running even when stopping is set: with two
            // items queued at stop(), both run before this return.
            if (state->items.empty())
                return; // stopping, and everything queued has run
            work = std::move(state->items.front());
            state->items.pop_front();
        }
        work();
    }
}

} // namespace tw
