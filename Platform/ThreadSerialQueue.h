#pragma once

#include "Dispatch.h"

#include <memory>
#include <mutex>
#include <thread>

namespace tw {

// A serial queue on its own worker thread. Work queued before it stops still runs; work queued after is
// dropped. An exception thrown by `sync`'s work reaches the waiting caller.
class ThreadSerialQueue : public SerialQueue {
public:
    explicit ThreadSerialQueue(std::string label);
    // Stops the queue (see `stop`).
    ~ThreadSerialQueue() override;
    ThreadSerialQueue(const ThreadSerialQueue&) = delete;
    ThreadSerialQueue& operator=(const ThreadSerialQueue&) = delete;

    const std::string& label() const override { return label_; }
    void async(Work work) override;
    void sync(Work work) override;
    // Lets the work queued so far run, then ends the worker thread and waits for it; from the queue's own
    // work it cannot wait for itself, so the worker finishes that work on its own. Idempotent.
    void stop();
    // True on this queue's worker thread.
    bool isCurrent() const { return std::this_thread::get_id() == workerId_; }
    // The worker thread, for the platform to name it.
    std::thread::native_handle_type nativeHandle() { return worker_.native_handle(); }

private:
    struct State;
    static void run(const std::shared_ptr<State>& state);
    // False when the queue has stopped and `work` was dropped.
    bool enqueue(Work work);

    std::string label_;
    std::shared_ptr<State> state_; // shared with the worker, which may outlive the queue
    std::thread worker_;
    std::thread::id workerId_;
    std::once_flag stopped_;
};

} // namespace tw
