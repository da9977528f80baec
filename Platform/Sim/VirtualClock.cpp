#include "VirtualClock.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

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

// One item of a queue on the clock: the clock's context is the queue's from `start` on; however the
// work ends, the queue is free again from where its cursor got to, and the caller's context is back.
class SimQueue::ItemScope {
public:
    ItemScope(SimQueue& queue, double start)
        : queue_(queue), label_(std::move(queue.clock_.currentQueue_)), cursor_(queue.clock_.queueCursor_) {
        queue_.running_ = true;
        queue_.clock_.currentQueue_ = queue_.label_;
        queue_.clock_.queueCursor_ = start;
    }
    ~ItemScope() {
        queue_.busyUntil_ = queue_.clock_.queueCursor_;
        queue_.clock_.currentQueue_ = std::move(label_);
        queue_.clock_.queueCursor_ = cursor_;
        queue_.running_ = false;
    }
    ItemScope(const ItemScope&) = delete;
    ItemScope& operator=(const ItemScope&) = delete;

private:
    SimQueue& queue_;
    std::string label_;
    double cursor_;
};

void SimQueue::async(Work work) {
    items_.push_back(std::move(work));
    kick();
}

void SimQueue::sync(Work work) {
    if (clock_.currentQueue_ == label_)
        throw std::logic_error("sync called on its own queue: " + label_);
    if (running_)
        throw std::logic_error("sync would run an item of " + label_ + " inside another");
    items_.push_back(std::move(work));
    for (auto count = items_.size(); count > 0; --count)
        runOne();
    clock_.waitedUntil(busyUntil_);
    kick();
}

void SimQueue::setMode(Mode mode) {
    mode_ = mode;
    kick();
}

bool SimQueue::step() {
    if (items_.empty())
        return false;
    runOne();
    kick();
    return true;
}

void SimQueue::runAll() {
    while (!items_.empty())
        runOne();
}

void SimQueue::runOne() {
    if (running_)
        throw std::logic_error("an item of " + label_ + " would run inside another");
    auto work = std::move(items_.front());
    items_.pop_front();
    const double start = std::max(clock_.contextTime(), busyUntil_);
    try {
        ItemScope scope(*this, start);
        work();
    } catch (...) {
        if (mode_ == Mode::run)
            kick(); // the rest still runs in later advances
        throw;
    }
}

void SimQueue::kick() {
    if (running_ || items_.empty())
        return;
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

VirtualClock::VirtualClock(std::chrono::system_clock::time_point epoch) : epoch_(epoch) {}

VirtualClock::~VirtualClock() = default;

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
    else
        queueCursor_ = std::max(queueCursor_, time);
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

SimQueue& VirtualClock::simQueue(const std::string& label) {
    return static_cast<SimQueue&>(*queue(label));
}

void VirtualClock::blockFor(double seconds) {
    if (currentQueue_.empty())
        throw std::logic_error("blockFor called on the main queue");
    queueCursor_ += seconds > 0 ? seconds : 0;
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
        if (q.mode_ == SimQueue::Mode::run && !q.items_.empty()) {
            q.runOne();
            q.kick();
        }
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
