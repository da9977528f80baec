#pragma once

#include "Platform/Dispatch.h"
#include "Platform/ThreadSerialQueue.h"

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tw::host {

// Dispatch over the Qt event loop of the thread that creates it (the main thread). The main queue is one
// list of work ordered by due time, run by a single precise Qt timer, so that it keeps the order of
// Dispatch.h rather than Qt's own between posted events and timers; each serial queue is a worker thread.
// `async`, `after`, `every`, `queue` and `cancel` may be called from any thread. The destructor stops and
// joins every queue it made; work posted after destruction is dropped.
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

    // Ends every serial queue made so far or later, except those labelled in `keep`: work already queued
    // runs, this waits for it, and later work is dropped. A program calls it once its services are gone
    // and before what their queued work touches goes. Call it on the main thread, never from a queue.
    void stopQueues(const std::set<std::string>& keep = {});
    // Drops the main queue's pending work, timers included, and takes no more: later work is dropped at
    // once. A program calls it after `stopQueues`, whose last items may still post here, and before what
    // the dropped work holds (a tap that stops itself on the audio system) goes. Main thread only.
    void endMainQueue();

    struct Core;
    struct Timer;

private:
    std::shared_ptr<Core> core_;
    std::mutex queuesMutex_;
    std::map<std::string, std::shared_ptr<ThreadSerialQueue>> queues_;
    std::vector<std::weak_ptr<ThreadSerialQueue>> ownQueues_; // made by `newQueue`
    std::optional<std::set<std::string>> kept_;               // set once `stopQueues` ran
};

} // namespace tw::host
