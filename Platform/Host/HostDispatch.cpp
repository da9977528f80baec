#include "HostDispatch.h"

#include <QObject>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstdint>
#include <pthread.h>
#include <stdexcept>
#include <vector>

namespace tw::host {

namespace {

// Named after its queue, so that a debugger or /proc tells the workers apart (Linux keeps 15 bytes).
std::shared_ptr<ThreadSerialQueue> makeQueue(const std::string& label) {
    auto q = std::make_shared<ThreadSerialQueue>(label);
    std::string name = label.starts_with("tonwell.") ? label.substr(8) : label;
    pthread_setname_np(q->nativeHandle(), name.substr(0, 15).c_str());
    return q;
}

} // namespace

// One piece of main-queue work; the handle `after` and `every` return. Its fields other than `cancelled`
// are guarded by the core's mutex.
struct HostDispatch::Timer : Cancellable {
    std::weak_ptr<Core> core;
    std::atomic<bool> cancelled{false};
    Work work; // empty while it runs, once cancelled and once the dispatch is gone
    bool repeating = false;
    double interval = 0;
    double due = 0;
    bool queued = false;
    std::pair<double, std::uint64_t> key;

    void cancel() override;
    bool isCancelled() const override { return cancelled; }
};

// What outlives the dispatch: handles and worker threads may still post or cancel; once `alive` is false
// their work is dropped.
struct HostDispatch::Core : std::enable_shared_from_this<HostDispatch::Core> {
    const std::chrono::steady_clock::time_point origin = std::chrono::steady_clock::now();
    std::mutex mutex;
    bool alive = true;
    bool accepting = true;      // false once the main queue ended: new work is dropped
    QObject* context = nullptr; // lives on the main thread; deleted by ~HostDispatch
    QTimer* wake = nullptr;     // child of `context`; touched on the main thread only
    std::map<std::pair<double, std::uint64_t>, std::shared_ptr<Timer>> entries;
    std::uint64_t seq = 0;
    bool pumpPosted = false;

    double now() const {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - origin).count();
    }

    bool onMainThread() {
        std::lock_guard lock(mutex);
        return alive && QThread::currentThread() == context->thread();
    }

    // Queues `timer` at `due`; the caller holds the lock. Work that becomes the first wakes the main
    // thread, which then sets its timer.
    void insert(const std::shared_ptr<Timer>& timer, double due) {
        timer->due = due;
        timer->key = {due, seq++};
        timer->queued = true;
        entries.emplace(timer->key, timer);
        if (entries.begin()->second == timer)
            postPump();
    }

    // With the lock held.
    void postPump() {
        if (pumpPosted || !alive)
            return;
        pumpPosted = true;
        QMetaObject::invokeMethod(
            context,
            [weak = weak_from_this()] {
                if (auto core = weak.lock())
                    core->pump();
            },
            Qt::QueuedConnection);
    }

    // On the main thread: runs the work that was queued and due when it started, in key order, then sets
    // the timer for the next. Work queued meanwhile waits for the next pass, so that Qt's own events are
    // not starved by work that queues more work.
    void pump() {
        std::unique_lock lock(mutex);
        pumpPosted = false;
        const double start = now();
        const auto limit = seq;
        while (alive) {
            auto it = entries.begin();
            if (it == entries.end() || it->first.first > start || it->first.second >= limit)
                break;
            auto timer = it->second;
            entries.erase(it);
            timer->queued = false;
            Work work = std::move(timer->work);
            timer->work = nullptr;
            lock.unlock();
            try {
                work();
            } catch (...) {
                lock.lock();
                postPump(); // the rest still runs
                throw;
            }
            lock.lock();
            if (timer->repeating && !timer->cancelled && alive && accepting) {
                timer->work = std::move(work);
                // Firings missed while the main thread was busy are skipped, not caught up.
                double next = timer->due + timer->interval;
                if (const double t = now(); next < t)
                    next += std::ceil((t - next) / timer->interval) * timer->interval;
                insert(timer, next);
            } else {
                lock.unlock();
                work = nullptr; // its captures go outside the lock
                lock.lock();
            }
        }
        if (!alive)
            return;
        if (entries.empty()) {
            wake->stop();
            return;
        }
        // Never early: the timer waits whole milliseconds, rounded up.
        const double wait = entries.begin()->first.first - now();
        if (wait <= 0) {
            wake->stop();
            postPump();
        } else {
            wake->start(static_cast<int>(std::min(std::ceil(wait * 1000.0), static_cast<double>(INT_MAX))));
        }
    }
};

void HostDispatch::Timer::cancel() {
    if (cancelled.exchange(true))
        return;
    Work released;
    if (auto c = core.lock()) {
        std::lock_guard lock(c->mutex);
        if (queued) {
            c->entries.erase(key);
            queued = false;
        }
        released = std::move(work);
        work = nullptr;
    }
    // `released` and its captures go here, at once and outside the lock.
}

HostDispatch::HostDispatch() : core_(std::make_shared<Core>()) {
    core_->context = new QObject;
    core_->wake = new QTimer(core_->context);
    core_->wake->setSingleShot(true);
    core_->wake->setTimerType(Qt::PreciseTimer);
    // Named, so that a count of the main thread's timer firings can tell the main queue's apart.
    core_->wake->setObjectName(QStringLiteral("mainQueue"));
    QObject::connect(core_->wake, &QTimer::timeout, core_->context, [core = core_.get()] { core->pump(); });
}

HostDispatch::~HostDispatch() {
    // Stop the workers first: their last items may still post to the main queue or ask for a queue, so
    // the joins happen outside the lock, until no queue is left.
    for (;;) {
        std::map<std::string, std::shared_ptr<ThreadSerialQueue>> queues;
        {
            std::lock_guard lock(queuesMutex_);
            queues.swap(queues_);
        }
        if (queues.empty())
            break;
        for (auto& [label, queue] : queues)
            queue->stop();
    }
    endMainQueue();
    QObject* context = nullptr;
    {
        std::lock_guard lock(core_->mutex);
        core_->alive = false;
        context = core_->context;
    }
    delete context; // drops its pending events and the timer
}

void HostDispatch::endMainQueue() {
    std::vector<Work> dropped;
    {
        std::lock_guard lock(core_->mutex);
        core_->accepting = false;
        for (auto& [key, timer] : core_->entries) {
            timer->queued = false;
            dropped.push_back(std::move(timer->work));
            timer->work = nullptr;
        }
        core_->entries.clear();
    }
    // Their captures go here, outside the lock: what they post meanwhile is dropped at once.
    dropped.clear();
}

double HostDispatch::now() const {
    return core_->now();
}

std::chrono::system_clock::time_point HostDispatch::date() const {
    return std::chrono::system_clock::now();
}

bool HostDispatch::isMainThread() const {
    return core_->onMainThread();
}

void HostDispatch::async(Work work) {
    after(0, std::move(work));
}

CancellableRef HostDispatch::after(double seconds, Work work) {
    auto timer = std::make_shared<Timer>();
    timer->core = core_;
    {
        std::lock_guard lock(core_->mutex);
        if (core_->alive && core_->accepting) {
            timer->work = std::move(work);
            core_->insert(timer, core_->now() + (seconds > 0 ? seconds : 0));
        }
    }
    return timer; // `work`, when dropped, goes here, outside the lock
}

CancellableRef HostDispatch::every(double interval, double /*tolerance*/, Work work) {
    // The main queue's timer is precise: each firing comes at its due time, well within any tolerance.
    if (!(interval > 0))
        throw std::invalid_argument("timer interval must be positive");
    auto timer = std::make_shared<Timer>();
    timer->core = core_;
    timer->repeating = true;
    timer->interval = interval;
    {
        std::lock_guard lock(core_->mutex);
        if (core_->alive && core_->accepting) {
            timer->work = std::move(work);
            core_->insert(timer, core_->now() + interval);
        }
    }
    return timer;
}

SerialQueueRef HostDispatch::queue(const std::string& label) {
    std::lock_guard lock(queuesMutex_);
    auto& q = queues_[label];
    if (!q) {
        q = makeQueue(label);
        if (kept_ && !kept_->count(label))
            q->stop();
    }
    return q;
}

SerialQueueRef HostDispatch::newQueue(const std::string& label) {
    auto q = makeQueue(label);
    std::lock_guard lock(queuesMutex_);
    if (kept_ && !kept_->count(label)) {
        q->stop();
        return q;
    }
    std::erase_if(ownQueues_, [](const auto& w) { return w.expired(); });
    ownQueues_.push_back(q);
    return q;
}

void HostDispatch::stopQueues(const std::set<std::string>& keep) {
    std::vector<std::shared_ptr<ThreadSerialQueue>> stopping;
    {
        std::lock_guard lock(queuesMutex_);
        // From here on a queue asked for is made stopped, so the snapshot below is all there is to join.
        kept_ = keep;
        for (auto& [label, q] : queues_)
            if (!keep.count(label))
                stopping.push_back(q);
    }
    // Named queues first: their last items may still stop taps, whose own queues then end with them.
    // The joins happen outside the lock, since those items may ask for a queue.
    for (auto& q : stopping)
        q->stop();
    stopping.clear();
    {
        std::lock_guard lock(queuesMutex_);
        for (auto& w : ownQueues_)
            if (auto q = w.lock(); q && !keep.count(q->label()))
                stopping.push_back(q);
    }
    for (auto& q : stopping)
        q->stop();
}

} // namespace tw::host
