#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace tw {

using Work = std::function<void()>;

// A handle to scheduled work. Cancelling is idempotent and releases the work (and what it captured) at
// once, or as soon as a run already under way ends; destroying the handle does NOT cancel.
class Cancellable {
public:
    virtual ~Cancellable() = default;
    virtual void cancel() = 0;
    virtual bool isCancelled() const = 0;
};
using CancellableRef = std::shared_ptr<Cancellable>;

// A named serial queue: work runs one item at a time, in order, off the main thread. Items of one queue
// never nest: an item never runs inside another item of its queue.
class SerialQueue {
public:
    virtual ~SerialQueue() = default;
    virtual const std::string& label() const = 0;
    virtual void async(Work work) = 0;
    // Waits until the work queued before it and `work` itself have run. Called from the queue's own
    // work it throws std::logic_error instead of waiting for itself.
    virtual void sync(Work work) = 0;
};
using SerialQueueRef = std::shared_ptr<SerialQueue>;

// The main queue, its timers and the serial queues. The real form is the Qt event loop with worker
// threads; the simulated form is a virtual clock that tests advance by hand. Both keep one contract, and
// code may rely on it and on nothing kinder:
// - Main-queue work runs in the order of its due time: `async` is due when it is called, `after` that
//   many seconds later, a timer's firing one interval after the previous due time. Work due at the same
//   time runs in the order it was scheduled, so `async` and `after(0)` keep their calling order.
// - Work never runs before its due time. One-shot work runs as soon as the main queue is free; a timer
//   may fire late by up to its tolerance. Firings a busy main queue missed are skipped, not caught up.
// - Items of a serial queue never nest, and `sync` from the queue itself fails.
// - Cancelling releases the work at once (see Cancellable).
// - Timer intervals must be positive: `every` throws std::invalid_argument for zero, negative or NaN.
class Dispatch {
public:
    virtual ~Dispatch() = default;

    // Monotonic seconds since an arbitrary origin.
    virtual double now() const = 0;
    // Wall-clock time (log stamps, "read at" dates).
    virtual std::chrono::system_clock::time_point date() const = 0;

    // Runs `work` on the main queue, after work already due there.
    virtual void async(Work work) = 0;
    // Runs `work` on the main queue after `seconds` (zero, negative or NaN: as `async`), unless cancelled
    // first.
    virtual CancellableRef after(double seconds, Work work) = 0;
    // Runs `work` on the main queue every `interval` seconds (first after one interval) until cancelled.
    // Each firing may come up to `tolerance` seconds late, to save power; never early.
    virtual CancellableRef every(double interval, double tolerance, Work work) = 0;
    // The serial queue with this label, made on first use and shared afterwards.
    virtual SerialQueueRef queue(const std::string& label) = 0;
};

// Guards work queued for later against an owner that is gone: the owner keeps a LifetimeToken member,
// and queued work captures `token.weak()` and checks `alive()` before touching the owner.
class LifetimeToken {
public:
    LifetimeToken() : flag_(std::make_shared<char>(0)) {}
    LifetimeToken(const LifetimeToken&) = delete;
    LifetimeToken& operator=(const LifetimeToken&) = delete;
    std::weak_ptr<char> weak() const { return flag_; }
    static bool alive(const std::weak_ptr<char>& w) { return !w.expired(); }

private:
    std::shared_ptr<char> flag_;
};

} // namespace tw
