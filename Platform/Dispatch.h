#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace tw {

using Work = std::function<void()>;

// A handle to scheduled work. Cancelling is idempotent; destroying the handle does NOT cancel.
class Cancellable {
public:
    virtual ~Cancellable() = default;
    virtual void cancel() = 0;
    virtual bool isCancelled() const = 0;
};
using CancellableRef = std::shared_ptr<Cancellable>;

// A named serial queue: work runs one item at a time, in order, off the main thread.
class SerialQueue {
public:
    virtual ~SerialQueue() = default;
    virtual const std::string& label() const = 0;
    virtual void async(Work work) = 0;
    // Waits until `work` has run. Never call it from the queue itself.
    virtual void sync(Work work) = 0;
};
using SerialQueueRef = std::shared_ptr<SerialQueue>;

// The main queue, its timers and the serial queues. The real form is the Qt event loop with worker
// threads; the simulated form is a virtual clock that tests advance by hand.
class Dispatch {
public:
    virtual ~Dispatch() = default;

    // Monotonic seconds since an arbitrary origin.
    virtual double now() const = 0;
    // Wall-clock time (log stamps, "read at" dates).
    virtual std::chrono::system_clock::time_point date() const = 0;

    // Runs `work` on the main queue, after work already queued there.
    virtual void async(Work work) = 0;
    // Runs `work` on the main queue after `seconds`, unless cancelled first.
    virtual CancellableRef after(double seconds, Work work) = 0;
    // Runs `work` on the main queue every `interval` seconds (first after one interval) until cancelled.
    // The system may fire up to `tolerance` seconds late to save power.
    virtual CancellableRef every(double interval, double tolerance, Work work) = 0;
    // The serial queue with this label, made on first use and shared afterwards.
    virtual SerialQueueRef queue(const std::string& label) = 0;
    // A serial queue of its own under `label`, never returned by `queue`: work on it waits behind no other
    // owner's (an audio tap's IO cycles). It lives while someone holds it.
    virtual SerialQueueRef newQueue(const std::string& label) = 0;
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
