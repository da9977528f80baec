#pragma once

#include "Platform/Dispatch.h"
#include "Platform/ThreadSerialQueue.h"

#include <QtCore/qnamespace.h>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>

class QObject;

namespace tw::host {

// Dispatch over the Qt event loop of the thread that creates it (the main thread): main-queue work and
// timers are events and QTimers there; each serial queue is a worker thread. `async`, `after`, `every`,
// `queue` and `cancel` may be called from any thread. Work posted after destruction is dropped.
class HostDispatch : public Dispatch {
public:
    HostDispatch();
    ~HostDispatch() override;
    HostDispatch(const HostDispatch&) = delete;
    HostDispatch& operator=(const HostDispatch&) = delete;

    double now() const override;
    std::chrono::system_clock::time_point date() const override;
    void async(Work work) override;
    CancellableRef after(double seconds, Work work) override;
    CancellableRef every(double interval, double tolerance, Work work) override;
    SerialQueueRef queue(const std::string& label) override;
    // A worker thread of its own, joined when the last holder lets go (never from its own work).
    SerialQueueRef newQueue(const std::string& label) override;

    bool isMainThread() const;
    // The Qt timer type for a repeating timer that may fire up to `tolerance` seconds late. Qt lets a coarse
    // timer drift by up to 5% of its interval and aligns a very coarse one to whole seconds (both either
    // way), so they are taken only when the tolerance covers that drift.
    static Qt::TimerType timerType(double interval, double tolerance);

    struct Core;
    struct Timer;

private:
    CancellableRef startTimer(double interval, double tolerance, bool repeating, Work work);

    std::shared_ptr<Core> core_;
    std::chrono::steady_clock::time_point origin_;
    std::mutex queuesMutex_;
    std::map<std::string, std::shared_ptr<ThreadSerialQueue>> queues_;
};

} // namespace tw::host
