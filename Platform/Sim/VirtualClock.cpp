#include "VirtualClock.h"

#include <algorithm>
#include <cassert>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace tw::sim {

struct VirtualClock::Handle : Cancellable {
    bool cancelled = false;
    bool repeating = false;
    double interval = 0;
    double tolerance = 0;
    double nextFire = 0;
    void cancel() override { cancelled = true; }
    bool isCancelled() const override { return cancelled; }
};

namespace {
// Runs `fn` with the clock's queue context switched, restoring it afterwards.
template <typename F>
void withContext(std::string& current, double& cursor, const std::string& label, double time, F&& fn) {
    auto savedLabel = current;
    auto savedCursor = cursor;
    current = label;
    cursor = time;
    fn();
    current = savedLabel;
    cursor = savedCursor;
}
} // namespace

// One queue item on its thread. The turn passes under `mutex`: the clock's side waits while the item
// runs, the item waits while parked, so their memory is never touched by both at once.
struct SimQueue::Strand {
    std::mutex mutex;
    std::condition_variable turn;
    bool itemRuns = false;
    bool finished = false;
    bool abandoned = false;
    double wakeAt = 0; // end of the blocking call it is parked in
    std::exception_ptr error;
    std::thread thread;
};

namespace {
thread_local SimQueue::Strand* currentStrand = nullptr;
// Thrown out of `blockFor` into an item whose clock goes away, to unwind it.
struct Abandoned {};
} // namespace

SimQueue::SimQueue(VirtualClock& clock, std::string label) : clock_(clock), label_(std::move(label)) {}

SimQueue::~SimQueue() {
    abandon();
}

void SimQueue::runOne(double startTime) {
    auto strand = std::make_unique<Strand>();
    Strand* s = strand.get();
    s->thread = std::thread([s, work = std::move(items_.front())]() mutable {
        currentStrand = s;
        std::unique_lock lock(s->mutex);
        s->turn.wait(lock, [s] { return s->itemRuns; });
        lock.unlock();
        try {
            if (!s->abandoned)
                work();
        } catch (const Abandoned&) {
        } catch (...) {
            s->error = std::current_exception();
        }
        work = nullptr; // captures go while this side still holds the turn
        lock.lock();
        s->finished = true;
        s->itemRuns = false;
        s->turn.notify_all();
    });
    items_.pop_front();
    active_ = std::move(strand);
    resume(startTime);
}

void SimQueue::resume(double time) {
    Strand* s = active_.get();
    double end = time;
    withContext(clock_.currentQueue_, clock_.queueCursor_, label_, time, [&] {
        std::unique_lock lock(s->mutex);
        s->itemRuns = true;
        s->turn.notify_all();
        s->turn.wait(lock, [s] { return !s->itemRuns; });
        end = clock_.queueCursor_;
    });
    busyUntil_ = end;
    if (!s->finished)
        return;
    s->thread.join();
    auto error = s->error;
    active_.reset();
    if (error)
        std::rethrow_exception(error);
}

void SimQueue::finishActive() {
    while (active_)
        resume(active_->wakeAt);
}

void SimQueue::abandon() {
    if (!active_)
        return;
    active_->abandoned = true;
    try {
        finishActive();
    } catch (...) { // the clock is going away; nobody is left to tell
    }
}

void SimQueue::async(Work work) {
    items_.push_back(std::move(work));
    switch (mode_) {
    case Mode::immediate:
        runAll();
        break;
    case Mode::run:
        clock_.scheduleTick(*this, std::max(clock_.contextTime(), busyUntil_));
        break;
    case Mode::hold:
        break;
    }
}

void SimQueue::sync(Work work) {
    runAll();
    items_.push_back(std::move(work));
    runAll();
}

void SimQueue::setMode(Mode mode) {
    mode_ = mode;
    if (mode_ == Mode::immediate)
        runAll();
    else if (mode_ == Mode::run && !items_.empty())
        clock_.scheduleTick(*this, std::max(clock_.now_, busyUntil_));
}

bool SimQueue::step() {
    // An item cannot wait for itself: what it queues here runs after it.
    if (active_ && active_.get() == currentStrand)
        return false;
    finishActive();
    if (items_.empty())
        return false;
    runOne(std::max(clock_.contextTime(), busyUntil_));
    finishActive();
    return true;
}

void SimQueue::runAll() {
    while (step()) {
    }
}

VirtualClock::VirtualClock(std::chrono::system_clock::time_point epoch) : epoch_(epoch) {}

VirtualClock::~VirtualClock() {
    for (auto& [label, queue] : queues_)
        queue->abandon();
}

std::chrono::system_clock::time_point VirtualClock::defaultEpoch() {
    // 2026-01-05T09:00:00Z, a fixed Monday morning so that stamps in tests are stable.
    return std::chrono::system_clock::time_point(std::chrono::seconds(1767603600));
}

double VirtualClock::contextTime() const {
    return currentQueue_.empty() ? now_ : queueCursor_;
}

double VirtualClock::now() const {
    return contextTime();
}

std::chrono::system_clock::time_point VirtualClock::date() const {
    return epoch_ + std::chrono::duration_cast<std::chrono::system_clock::duration>(
                        std::chrono::duration<double>(contextTime()));
}

std::shared_ptr<VirtualClock::Handle> VirtualClock::schedule(double time, Work work,
                                                             std::shared_ptr<Handle> handle) {
    if (!handle)
        handle = std::make_shared<Handle>();
    handle->nextFire = time;
    entries_.emplace(Key{time, seq_++}, Entry{handle, std::move(work), nullptr});
    return handle;
}

void VirtualClock::scheduleTick(SimQueue& queue, double time) {
    if (queue.tickScheduled_)
        return;
    queue.tickScheduled_ = true;
    entries_.emplace(Key{time, seq_++}, Entry{std::make_shared<Handle>(), {}, &queue});
}

void VirtualClock::async(Work work) {
    schedule(contextTime(), std::move(work));
}

CancellableRef VirtualClock::after(double seconds, Work work) {
    return schedule(contextTime() + std::max(0.0, seconds), std::move(work));
}

CancellableRef VirtualClock::every(double interval, double tolerance, Work work) {
    if (interval <= 0)
        throw std::invalid_argument("timer interval must be positive");
    auto handle = std::make_shared<Handle>();
    handle->repeating = true;
    handle->interval = interval;
    handle->tolerance = tolerance;
    return schedule(contextTime() + interval, std::move(work), handle);
}

SerialQueueRef VirtualClock::queue(const std::string& label) {
    auto& q = queues_[label];
    if (!q)
        q.reset(new SimQueue(*this, label));
    return q;
}

SimQueue& VirtualClock::simQueue(const std::string& label) {
    return static_cast<SimQueue&>(*queue(label));
}

void VirtualClock::blockFor(double seconds) {
    if (currentQueue_.empty())
        throw std::logic_error("blockFor called on the main queue");
    queueCursor_ += std::max(0.0, seconds);
    SimQueue::Strand* s = currentStrand;
    if (!s || seconds <= 0)
        return;
    // Park until `advance` reaches the end of the call; the clock's side resumes with the context set.
    std::unique_lock lock(s->mutex);
    s->wakeAt = queueCursor_;
    s->itemRuns = false;
    s->turn.notify_all();
    s->turn.wait(lock, [s] { return s->itemRuns; });
    if (s->abandoned)
        throw Abandoned{};
}

void VirtualClock::advance(double seconds) {
    if (!currentQueue_.empty())
        throw std::logic_error("advance called from a serial queue");
    const double target = now_ + std::max(0.0, seconds);
    std::size_t guard = 0;
    while (!entries_.empty()) {
        auto it = entries_.begin();
        if (it->first.first > target)
            break;
        if (++guard > 10'000'000)
            throw std::runtime_error("virtual clock: work keeps re-queuing itself without time passing");
        now_ = std::max(now_, it->first.first);
        Entry entry = std::move(it->second);
        entries_.erase(it);
        if (entry.queue) {
            SimQueue& q = *entry.queue;
            q.tickScheduled_ = false;
            if (q.active_) // a blocking call in flight ends whatever the mode
                q.resume(std::max(now_, q.busyUntil_));
            else if (q.mode_ == SimQueue::Mode::run && !q.items_.empty())
                q.runOne(std::max(now_, q.busyUntil_));
            if (q.active_ || (!q.items_.empty() && q.mode_ == SimQueue::Mode::run))
                scheduleTick(q, q.busyUntil_);
            continue;
        }
        if (entry.handle->cancelled)
            continue;
        if (entry.handle->repeating) {
            // Re-arm before running so that the work can cancel its own timer.
            auto next = entry.handle->nextFire + entry.handle->interval;
            schedule(next, entry.work, entry.handle);
        }
        entry.work();
    }
    now_ = target;
}

std::vector<VirtualClock::TimerInfo> VirtualClock::activeTimers() const {
    std::vector<TimerInfo> out;
    for (const auto& [key, entry] : entries_)
        if (!entry.queue && entry.handle->repeating && !entry.handle->cancelled)
            out.push_back({entry.handle->interval, entry.handle->tolerance, entry.handle->nextFire});
    return out;
}

std::size_t VirtualClock::pendingMainItems() const {
    return static_cast<std::size_t>(std::count_if(entries_.begin(), entries_.end(), [](const auto& kv) {
        return !kv.second.queue && !kv.second.handle->cancelled;
    }));
}

} // namespace tw::sim
