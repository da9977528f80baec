#pragma once

#include "Dispatch.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace tw {

// A serial queue on its own worker thread. Work queued before destruction still runs; the destructor
// waits for it.
class ThreadSerialQueue : public SerialQueue {
public:
    explicit ThreadSerialQueue(std::string label);
    ~ThreadSerialQueue() override;

    const std::string& label() const override { return label_; }
    void async(Work work) override;
    void sync(Work work) override;
    // True on this queue's worker thread.
    bool isCurrent() const { return std::this_thread::get_id() == worker_.get_id(); }

private:
    void run();

    std::string label_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Work> items_;
    bool stopping_ = false;
    std::thread worker_;
};

} // namespace tw
