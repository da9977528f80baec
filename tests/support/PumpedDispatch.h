#pragma once

#include "Platform/Dispatch.h"
#include "Platform/ThreadSerialQueue.h"

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tw::test {

// A dispatch on real threads for tests of work shared between threads: serial queues are worker threads,
// and the test thread is the main queue, running the work and timers that are due when it calls `pump`.
// Callable from any thread.
class PumpedDispatch : public Dispatch {
public:
    double now() const override {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - origin_).count();
    }
    std::chrono::system_clock::time_point date() const override { return std::chrono::system_clock::now(); }
    void async(Work work) override { add(0, 0, std::move(work)); }
    CancellableRef after(double seconds, Work work) override { return add(seconds, 0, std::move(work)); }
    CancellableRef every(double interval, double, Work work) override {
        return add(interval, interval, std::move(work));
    }
    SerialQueueRef queue(const std::string& label) override {
        std::lock_guard lock(mutex_);
        auto& q = queues_[label];
        if (!q)
            q = std::make_shared<ThreadSerialQueue>(label);
        return q;
    }
    SerialQueueRef newQueue(const std::string& label) override {
        return std::make_shared<ThreadSerialQueue>(label);
    }

    // Runs the main-queue work that is due now, in the order it was scheduled.
    void pump() {
        std::vector<std::shared_ptr<Item>> due;
        {
            std::lock_guard lock(mutex_);
            const double t = now();
            for (auto& item : items_)
                if (!item->cancelled && item->due <= t) {
                    due.push_back(item);
                    item->due = item->interval > 0 ? t + item->interval : -1;
                }
            std::erase_if(items_, [](const auto& item) { return item->cancelled || item->due < 0; });
        }
        for (auto& item : due)
            if (!item->cancelled)
                item->work();
    }

private:
    struct Item : Cancellable {
        double due = 0;
        double interval = 0;
        Work work;
        std::atomic<bool> cancelled = false;
        void cancel() override { cancelled = true; }
        bool isCancelled() const override { return cancelled; }
    };
    CancellableRef add(double delay, double interval, Work work) {
        auto item = std::make_shared<Item>();
        item->due = now() + delay;
        item->interval = interval;
        item->work = std::move(work);
        std::lock_guard lock(mutex_);
        items_.push_back(item);
        return item;
    }

    const std::chrono::steady_clock::time_point origin_ = std::chrono::steady_clock::now();
    std::mutex mutex_;
    std::vector<std::shared_ptr<Item>> items_;
    std::map<std::string, SerialQueueRef> queues_;
};

} // namespace tw::test
