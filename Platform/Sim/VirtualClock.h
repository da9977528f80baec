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
// `immediate` runs each item inside `async` itself, unless an item of the queue is running already (items
// never nest: the new one waits for it to end).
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

private:
    friend class VirtualClock;
    class ItemScope;
    SimQueue(VirtualClock& clock, std::string label) : clock_(clock), label_(std::move(label)) {}
    // Runs the oldest item, starting when both the caller's time and the queue's previous item allow.
    void runOne();
    // Sees to the pending items as the mode says, unless an item is running (it sees to them when it ends).
    void kick();

    VirtualClock& clock_;
    std::string label_;
    Mode mode_ = Mode::run;
    std::deque<Work> items_;
    double busyUntil_ = 0;
    bool tickScheduled_ = false;
    bool running_ = false;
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

    // Moves time forward by `seconds`, running everything that falls due on the way.
    void advance(double seconds);
    // Runs what is due now without moving time.
    void runDue() { advance(0); }
    // The same queue as `queue(label)`, with its steering face.
    SimQueue& simQueue(const std::string& label);

    // Timers fire this share of their tolerance late: 0 (the default) on time, 1 as late as they may.
    // Timers already armed keep their next firing.
    void setTimerLateness(double share);

    // For simulated blocking calls: the work running on a serial queue takes `seconds` more. On the
    // main queue this is an error (the main thread never blocks in the simulated Mac).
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
    std::string currentQueue_;
    double queueCursor_ = 0;
};

} // namespace tw::sim
