#include "ThreadSerialQueue.h"

#include <future>
#include <stdexcept>

namespace tw {

ThreadSerialQueue::ThreadSerialQueue(std::string label)
    : label_(std::move(label)), worker_([this] { run(); }) {}

ThreadSerialQueue::~ThreadSerialQueue() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    worker_.join();
}

void ThreadSerialQueue::async(Work work) {
    {
        std::lock_guard lock(mutex_);
        items_.push_back(std::move(work));
    }
    wake_.notify_one();
}

void ThreadSerialQueue::sync(Work work) {
    if (isCurrent())
        throw std::logic_error("sync called on its own queue: " + label_);
    std::promise<void> done;
    auto finished = done.get_future();
    async([&] {
        work();
        done.set_value();
    });
    finished.wait();
}

void ThreadSerialQueue::run() {
    for (;;) {
        Work work;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !items_.empty(); });
            if (items_.empty())
                return; // stopping, and everything queued has run
            work = std::move(items_.front());
            items_.pop_front();
        }
        work();
    }
}

} // namespace tw
