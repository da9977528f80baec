#pragma once

#include "Platform/Dispatch.h"
#include "Platform/Notifications.h"
#include "Platform/Store.h"

#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace tw {

// Holds the writes of a short moment and hands them on together. A volume slider saves at every
// movement; over the settings file each save is a locked, synced write on the main thread, so a drag
// would cost one per movement. Here the first write schedules one hand-on `delay` seconds later, the
// writes until then only replace each other, and reads see them at once.
//
// Another program reads the file, not this store: `flush` hands the writes on now, and must run before
// anything tells another program to read (see FlushBeforePost). `synchronize` flushes too, and the
// destructor hands on what is left. Thread-safe, like every store.
class CoalescingStore : public Store {
public:
    static constexpr double defaultDelay = 0.25;

    // `inner` and `dispatch` must outlive the store.
    CoalescingStore(Store& inner, Dispatch& dispatch, double delay = defaultDelay);
    ~CoalescingStore() override;
    CoalescingStore(const CoalescingStore&) = delete;
    CoalescingStore& operator=(const CoalescingStore&) = delete;

    std::optional<PlistValue> object(const std::string& key) const override;
    void set(const std::string& key, PlistValue value) override;
    void remove(const std::string& key) override;
    bool synchronize() override;

    // Hands every held write on to the inner store, all in one `apply`.
    void flush();
    bool holdsWrites() const;

private:
    void hold(const std::string& key, std::optional<PlistValue> value);
    void flushLocked();

    Store& inner_;
    Dispatch& dispatch_;
    double delay_;
    mutable std::mutex mutex_;
    // A key's last write: a value, or none for a removal.
    Changes held_;
    CancellableRef scheduled_;
    LifetimeToken token_;
};

// A distributed notification centre that flushes a store before every post, so that the program that
// receives the notification and reads the shared file finds every write made before it.
class FlushBeforePost : public DistributedNotificationCenter {
public:
    // Both must outlive this centre.
    FlushBeforePost(DistributedNotificationCenter& inner, CoalescingStore& store)
        : inner_(inner), store_(store) {}

    void post(const DistributedNotification& notification) override {
        store_.flush();
        inner_.post(notification);
    }
    [[nodiscard]] ObserverTokenPtr observe(const std::string& name, Handler handler) override {
        return inner_.observe(name, std::move(handler));
    }

private:
    DistributedNotificationCenter& inner_;
    CoalescingStore& store_;
};

} // namespace tw
