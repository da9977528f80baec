#include "VirtualClock.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>

namespace tw::sim {

struct VirtualClock::Timer : Cancellable {
    Work work; // empty while it runs and once cancelled
    bool cancelled = false;
    bool repeating = false;
    double interval = 0;
    double tolerance = 0;
    double due = 0;      // when it is due; a firing's next due time follows from it
    double fireTime = 0; // when it fires: due, or later within the tolerance

    void cancel() override {
        cancelled = true;
        Work released = std::move(work); // the captures go now, not at the due time
        work = nullptr;
    }
    bool isCancelled() const override { return cancelled; }
};

// The clock's context is a queue's from `time` on until the scope ends, however it ends.
class VirtualClock::ContextScope {
public:
    ContextScope(VirtualClock& clock, const std::string& label, double time)
        : clock_(clock), label_(std::move(clock.currentQueue_)), cursor_(clock.queueCursor_) {
        clock_.currentQueue_ = label;
        clock_.queueCursor_ = time;
    }
    ~ContextScope() {
        clock_.currentQueue_ = std::move(label_);
        clock_.queueCursor_ = cursor_;
    }
    ContextScope(const ContextScope&) = delete;
    ContextScope& operator=(const ContextScope&) = delete;

private:
    VirtualClock& clock_;
    std::string label_;
    double cursor_;
};

// The thread a queue's items run on, one after another: made once, since a thread made for every item
// costs more than most items. The turn passes under `mutex`: the clock's side waits while an item runs,
// the item waits while parked, so their memory is never touched by both at once.
struct SimQueue::Strand {
    mutable std::mutex mutex;
    std::condition_variable turn;
    Work work;             // the item given to the thread
    bool itemRuns = false; // the thread has the turn
    bool finished = false;
    bool abandoned = false;
    bool quit = false; // the thread ends when it next takes the turn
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
    if (!worker_)
        return;
    {
        std::lock_guard lock(worker_->mutex);
        worker_->quit = true;
        worker_->itemRuns = true;
    }
    worker_->turn.notify_all();
    worker_->thread.join();
}

bool SimQueue::inProgress() const {
    if (!active_)
        return false;
    std::lock_guard lock(active_->mutex);
    return active_->itemRuns;
}

void SimQueue::refuseNesting() const {
    if (inProgress())
        throw std::logic_error("an item of " + label_ + " would run inside another");
}

void SimQueue::runOne(double startTime) {
    refuseNesting();
    if (!worker_) {
        worker_ = std::make_unique<Strand>();
        worker_->thread = std::thread([s = worker_.get()] {
            currentStrand = s;
            std::unique_lock lock(s->mutex);
            for (;;) {
                s->turn.wait(lock, [s] { return s->itemRuns; });
                if (s->quit)
                    return;
                Work work = std::move(s->work);
                s->work = nullptr;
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
            }
        });
    }
    Strand* s = worker_.get();
    {
        std::lock_guard lock(s->mutex);
        s->work = std::move(items_.front());
        s->finished = false;
        s->abandoned = false;
        s->error = nullptr;
    }
    items_.pop_front();
    active_ = s;
    resume(startTime);
}

void SimQueue::resume(double time) {
    Strand* s = active_;
    {
        VirtualClock::ContextScope scope(clock_, label_, time);
        std::unique_lock lock(s->mutex);
        s->itemRuns = true;
        s->turn.notify_all();
        s->turn.wait(lock, [s] { return !s->itemRuns; });
        busyUntil_ = clock_.queueCursor_;
    }
    std::exception_ptr error;
    {
        std::lock_guard lock(s->mutex);
        if (!s->finished)
            return;
        error = std::exchange(s->error, nullptr);
    }
    active_ = nullptr;
    if (error) {
        if (mode_ == Mode::run)
            kick(); // the rest still runs in later advances
        std::rethrow_exception(error);
    }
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
    kick();
}

void SimQueue::sync(Work work) {
    if (clock_.currentQueue_ == label_)
        throw std::logic_error("sync called on its own queue: " + label_);
    refuseNesting();
    items_.push_back(std::move(work));
    auto count = items_.size();
    finishActive();
    for (; count > 0; --count) {
        runOne(std::max(clock_.contextTime(), busyUntil_));
        finishActive();
    }
    clock_.waitedUntil(busyUntil_);
    kick();
}

void SimQueue::setMode(Mode mode) {
    mode_ = mode;
    kick();
}

bool SimQueue::step() {
    refuseNesting();
    finishActive();
    if (items_.empty())
        return false;
    runOne(std::max(clock_.contextTime(), busyUntil_));
    finishActive();
    kick();
    return true;
}

void SimQueue::runAll() {
    refuseNesting();
    finishActive();
    while (!items_.empty()) {
        runOne(std::max(clock_.contextTime(), busyUntil_));
        finishActive();
    }
}

void SimQueue::kick() {
    if (items_.empty() || inProgress())
        return;
    switch (mode_) {
    case Mode::immediate:
        runAll();
        break;
    case Mode::run:
        if (!active_) // a parked item has its turn scheduled already
            clock_.scheduleTick(*this, std::max(clock_.contextTime(), busyUntil_));
        break;
    case Mode::hold:
        break;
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

std::shared_ptr<VirtualClock::Timer> VirtualClock::schedule(double time, std::shared_ptr<Timer> timer) {
    timer->fireTime = time;
    entries_.emplace(Key{time, seq_++}, Entry{timer, nullptr});
    return timer;
}

void VirtualClock::scheduleTick(SimQueue& queue, double time) {
    if (queue.tickScheduled_)
        return;
    queue.tickScheduled_ = true;
    entries_.emplace(Key{time, seq_++}, Entry{nullptr, &queue});
}

void VirtualClock::waitedUntil(double time) {
    if (currentQueue_.empty())
        now_ = std::max(now_, time); // the main thread was blocked: what fell due meanwhile runs late
    else if (time > queueCursor_)
        blockFor(time - queueCursor_);
}

void VirtualClock::async(Work work) {
    auto timer = std::make_shared<Timer>();
    timer->work = std::move(work);
    timer->due = contextTime();
    schedule(timer->due, timer);
}

CancellableRef VirtualClock::after(double seconds, Work work) {
    auto timer = std::make_shared<Timer>();
    timer->work = std::move(work);
    timer->due = contextTime() + (seconds > 0 ? seconds : 0);
    return schedule(timer->due, timer);
}

CancellableRef VirtualClock::every(double interval, double tolerance, Work work) {
    if (!(interval > 0))
        throw std::invalid_argument("timer interval must be positive");
    auto timer = std::make_shared<Timer>();
    timer->work = std::move(work);
    timer->repeating = true;
    timer->interval = interval;
    timer->tolerance = tolerance > 0 ? tolerance : 0;
    timer->due = contextTime() + interval;
    return schedule(timer->due + lateness_ * timer->tolerance, timer);
}

void VirtualClock::setTimerLateness(double share) {
    if (!(share >= 0 && share <= 1))
        throw std::invalid_argument("timer lateness is a share of the tolerance, from 0 to 1");
    lateness_ = share;
}

SerialQueueRef VirtualClock::queue(const std::string& label) {
    auto& q = queues_[label];
    if (!q)
        q.reset(new SimQueue(*this, label));
    return q;
}

SerialQueueRef VirtualClock::newQueue(const std::string& label) {
    ownQueues_.emplace_back(new SimQueue(*this, label));
    return ownQueues_.back();
}

SimQueue& VirtualClock::simQueue(const std::string& label) {
    return static_cast<SimQueue&>(*queue(label));
}

void VirtualClock::blockFor(double seconds) {
    if (currentQueue_.empty())
        throw std::logic_error("blockFor called on the main queue");
    if (!(seconds > 0))
        return;
    queueCursor_ += seconds;
    SimQueue::Strand* s = currentStrand;
    if (!s)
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
    if (advancing_)
        throw std::logic_error("advance called from work that advance runs");
    struct Advancing {
        bool& flag;
        explicit Advancing(bool& f) : flag(f) { flag = true; }
        ~Advancing() { flag = false; }
    } advancing(advancing_);

    const double target = now_ + (seconds > 0 ? seconds : 0);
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
        if (entry.timer) {
            fire(entry.timer);
            continue;
        }
        SimQueue& q = *entry.queue;
        q.tickScheduled_ = false;
        if (q.active_) // a blocking call in flight ends whatever the mode
            q.resume(std::max(now_, q.busyUntil_));
        else if (q.mode_ == SimQueue::Mode::run && !q.items_.empty())
            q.runOne(std::max(now_, q.busyUntil_));
        if (q.active_)
            scheduleTick(q, q.busyUntil_);
        else
            q.kick();
    }
    now_ = std::max(now_, target);
}

void VirtualClock::fire(const std::shared_ptr<Timer>& timer) {
    if (timer->cancelled)
        return;
    // The work leaves the handle while it runs, so that cancelling from inside it cannot destroy it.
    Work work = std::move(timer->work);
    timer->work = nullptr;
    if (!timer->repeating) {
        work();
        return;
    }
    struct Rearm {
        VirtualClock& clock;
        const std::shared_ptr<Timer>& timer;
        Work& work;
        ~Rearm() {
            if (timer->cancelled)
                return;
            timer->work = std::move(work);
            // Firings a blocked main queue missed are skipped, as on the host.
            double next = timer->due + timer->interval;
            if (next < clock.now_)
                next += std::ceil((clock.now_ - next) / timer->interval) * timer->interval;
            timer->due = next;
            clock.schedule(std::max(next + clock.lateness_ * timer->tolerance, clock.now_), timer);
        }
    } rearm{*this, timer, work};
    work();
}

std::vector<VirtualClock::TimerInfo> VirtualClock::activeTimers() const {
    std::vector<TimerInfo> out;
    for (const auto& [key, entry] : entries_)
        if (entry.timer && entry.timer->repeating && !entry.timer->cancelled)
            out.push_back({entry.timer->interval, entry.timer->tolerance, entry.timer->fireTime});
    return out;
}

std::size_t VirtualClock::pendingMainItems() const {
    return static_cast<std::size_t>(std::count_if(entries_.begin(), entries_.end(), [](const auto& kv) {
        return kv.second.timer && !kv.second.timer->cancelled;
    }));
}

} // namespace tw::sim
