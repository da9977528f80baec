#include "HostDispatch.h"

#include <QCoreApplication>
#include <QObject>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>

namespace tw::host {

// What outlives the dispatch: handles and worker threads may still post or cancel; once `alive` is false
// their work is dropped.
struct HostDispatch::Core {
    std::mutex mutex;
    bool alive = true;
    QObject* context = nullptr; // lives on the main thread; deleted by ~HostDispatch

    bool onMainThread() {
        std::lock_guard lock(mutex);
        return alive && QThread::currentThread() == context->thread();
    }
    void post(Work work) {
        std::lock_guard lock(mutex);
        if (alive)
            QMetaObject::invokeMethod(context, std::move(work), Qt::QueuedConnection);
    }
    // Runs `work` now when on the main thread, else posts it there.
    void onMain(Work work) {
        if (onMainThread())
            work();
        else
            post(std::move(work));
    }
};

struct HostDispatch::Timer : Cancellable, std::enable_shared_from_this<HostDispatch::Timer> {
    std::weak_ptr<Core> core;
    std::atomic<bool> cancelled{false};
    QPointer<QTimer> timer; // main thread only

    void cancel() override {
        if (cancelled.exchange(true))
            return;
        auto c = core.lock();
        if (!c)
            return;
        std::weak_ptr<Timer> self = weak_from_this();
        c->onMain([self] {
            if (auto t = self.lock(); t && t->timer) {
                t->timer->stop();
                t->timer->deleteLater();
            }
        });
    }
    bool isCancelled() const override { return cancelled; }
};

namespace {
int milliseconds(double seconds) {
    if (!(seconds > 0))
        return 0;
    return static_cast<int>(std::min(std::ceil(seconds * 1000.0), static_cast<double>(INT_MAX)));
}
} // namespace

HostDispatch::HostDispatch() : core_(std::make_shared<Core>()), origin_(std::chrono::steady_clock::now()) {
    core_->context = new QObject;
}

HostDispatch::~HostDispatch() {
    // Join the workers first: their last items may still post to the main queue. They may also ask for a
    // queue, so the joins happen outside the lock, until no queue is left.
    for (;;) {
        std::map<std::string, std::shared_ptr<ThreadSerialQueue>> queues;
        {
            std::lock_guard lock(queuesMutex_);
            queues.swap(queues_);
        }
        if (queues.empty())
            break;
    }
    QObject* context = nullptr;
    {
        std::lock_guard lock(core_->mutex);
        core_->alive = false;
        context = core_->context;
    }
    delete context; // drops its pending events and timers
}

double HostDispatch::now() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - origin_).count();
}

std::chrono::system_clock::time_point HostDispatch::date() const {
    return std::chrono::system_clock::now();
}

Qt::TimerType HostDispatch::timerType(double interval, double tolerance) {
    if (tolerance >= 1.0 && interval >= 1.0 && interval == std::floor(interval))
        return Qt::VeryCoarseTimer;
    if (tolerance >= interval * 0.05)
        return Qt::CoarseTimer;
    return Qt::PreciseTimer;
}

bool HostDispatch::isMainThread() const {
    return core_->onMainThread();
}

void HostDispatch::async(Work work) {
    core_->post(std::move(work));
}

CancellableRef HostDispatch::after(double seconds, Work work) {
    return startTimer(seconds, 0, false, std::move(work));
}

CancellableRef HostDispatch::every(double interval, double tolerance, Work work) {
    return startTimer(interval, tolerance, true, std::move(work));
}

CancellableRef HostDispatch::startTimer(double interval, double tolerance, bool repeating, Work work) {
    auto handle = std::make_shared<Timer>();
    handle->core = core_;
    std::weak_ptr<Core> weakCore = core_;
    int ms = milliseconds(interval);
    auto type = repeating ? timerType(interval, tolerance) : Qt::PreciseTimer;
    // Holds the handle strongly: dropping it must not cancel.
    core_->onMain([h = handle, weakCore, ms, type, repeating, work = std::move(work)]() mutable {
        auto c = weakCore.lock();
        if (!c || h->cancelled)
            return;
        auto* timer = new QTimer(c->context);
        timer->setSingleShot(!repeating);
        timer->setTimerType(type);
        timer->setInterval(ms);
        h->timer = timer;
        QObject::connect(timer, &QTimer::timeout, timer, [h, timer, repeating, work] {
            if (h->cancelled)
                return;
            if (!repeating)
                timer->deleteLater();
            work();
        });
        timer->start();
    });
    return handle;
}

SerialQueueRef HostDispatch::queue(const std::string& label) {
    std::lock_guard lock(queuesMutex_);
    auto& q = queues_[label];
    if (!q)
        q = std::make_shared<ThreadSerialQueue>(label);
    return q;
}

SerialQueueRef HostDispatch::newQueue(const std::string& label) {
    return std::make_shared<ThreadSerialQueue>(label);
}

} // namespace tw::host
