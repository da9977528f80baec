#pragma once

#include "Platform/Dispatch.h"

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tw::sim {

class VirtualClock;

// A serial queue of the virtual clock. In `run` mode its work runs in virtual time during
// `VirtualClock::advance`, one item after the other; `hold` keeps items until the test steps them;
// `immediate` runs each item inside `async` itself, unless an item of the queue is in progress already
// (items never nest: the new one waits for it to end).
// Each item runs on a thread of its own that takes turns with the thread advancing the clock, so only
// one of them runs at a time. A blocking call in the item (`VirtualClock::blockFor`) parks it until
// `advance` reaches the call's end, while main-queue work and other queues go on meanwhile: what the
// call returns is decided from the state at its end, as on a real machine. Outside `advance` (`step`,
// `runAll`, `sync`, immediate mode) a parked call ends at once.
class SimQueue : public SerialQueue {
public:
    enum class Mode { run, hold, immediate };

    const std::string& label() const override { return label_; }
    void async(Work work) override;
    // Runs the items queued before `work`, then `work`, in any mode; the caller waits: it gains the
    // virtual time they took. From the queue's own work it throws std::logic_error, as on the host.
    void sync(Work work) override;

    void setMode(Mode mode);
    Mode mode() const { return mode_; }
    // Runs the oldest held item now. False when nothing is pending.
    bool step();
    // Runs every pending item now, including items they queue.
    void runAll();
    std::size_t pending() const { return items_.size(); }
    // An item is parked in a blocking call.
    bool blocked() const { return active_ != nullptr; }

    ~SimQueue() override;

    struct Strand; // the thread the queue's items run on, one at a time

private:
    friend class VirtualClock;
    SimQueue(VirtualClock& clock, std::string label);
    // Starts the oldest item; it runs until it finishes or parks in a blocking call.
    void runOne(double startTime);
    // Gives the turn back to the parked item at `time`.
    void resume(double time);
    // Lets a parked item end its call now and run to its end.
    void finishActive();
    // Unwinds a parked item whose clock goes away.
    void abandon();
    // An item of this queue is running (not parked): starting another now would nest it.
    bool inProgress() const;
    // Throws when an item of this queue is running.
    void refuseNesting() const;
    // Sees to the pending items as the mode says, unless an item is in progress or parked (they are
    // seen to when it ends).
    void kick();

    VirtualClock& clock_;
    std::string label_;
    Mode mode_ = Mode::run;
    std::deque<Work> items_;
    std::unique_ptr<Strand> worker_; // the thread items run on, kept from one item to the next
    Strand* active_ = nullptr;       // the worker while an item started and not yet finished
    double busyUntil_ = 0;
    bool tickScheduled_ = false;
};

// Virtual time for tests and the simulated Mac. Nothing runs until the test calls `advance`, which runs
// every item due up to the new time in time order (ties in the order they were scheduled), on the
// calling thread. Serial-queue work that calls `blockFor` takes that much virtual time on its queue; what
// it posts back to the main queue arrives at the end of that time. It keeps the contract of Dispatch.h
// and is no kinder: `advance` from work it runs is refused, as from a serial queue.
class VirtualClock : public Dispatch {
public:
    explicit VirtualClock(std::chrono::system_clock::time_point epoch = defaultEpoch());
    ~VirtualClock() override;

    static std::chrono::system_clock::time_point defaultEpoch();

    double now() const override;
    std::chrono::system_clock::time_point date() const override;
    void async(Work work) override;
    CancellableRef after(double seconds, Work work) override;
    CancellableRef every(double interval, double tolerance, Work work) override;
    SerialQueueRef queue(const std::string& label) override;
    SerialQueueRef newQueue(const std::string& label) override;

    // Moves time forward by `seconds`, running everything that falls due on the way.
    void advance(double seconds);
    // Runs what is due now without moving time.
    void runDue() { advance(0); }
    // The same queue as `queue(label)`, with its steering face.
    SimQueue& simQueue(const std::string& label);

    // Timers fire this share of their tolerance late: 0 (the default) on time, 1 as late as they may.
    // Timers already armed keep their next firing.
    void setTimerLateness(double share);

    // For simulated blocking calls: the work running on a serial queue takes `seconds` more, and
    // returns only once `advance` reached the end of that time. On the main queue this is an error (the
    // main thread never blocks in the simulated Mac).
    void blockFor(double seconds);
    // The label of the serial queue whose work is running, or empty on the main queue.
    const std::string& currentQueue() const { return currentQueue_; }

    struct TimerInfo {
        double interval;
        double tolerance;
        double nextFire;
    };
    std::vector<TimerInfo> activeTimers() const;
    // Main-queue items and timers not yet run (cancelled ones excluded).
    std::size_t pendingMainItems() const;

private:
    friend class SimQueue;
    class ContextScope;
    struct Timer;
    struct Entry {
        std::shared_ptr<Timer> timer; // main-queue work
        SimQueue* queue = nullptr;    // or a queue's turn to run its next item
    };
    using Key = std::pair<double, std::uint64_t>;

    std::shared_ptr<Timer> schedule(double time, std::shared_ptr<Timer> timer);
    void scheduleTick(SimQueue& queue, double time);
    void fire(const std::shared_ptr<Timer>& timer);
    // The caller of `sync` waited until `time`.
    void waitedUntil(double time);
    double contextTime() const;

    std::chrono::system_clock::time_point epoch_;
    double now_ = 0;
    double lateness_ = 0;
    bool advancing_ = false;
    std::uint64_t seq_ = 0;
    std::map<Key, Entry> entries_;
    std::map<std::string, std::shared_ptr<SimQueue>> queues_;
    // Queues of their own: kept for the clock's life, since scheduled ticks point at them.
    std::vector<std::shared_ptr<SimQueue>> ownQueues_;
    std::string currentQueue_;
    double queueCursor_ = 0;
};

} // namespace tw::sim
