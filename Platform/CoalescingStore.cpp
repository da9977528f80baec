#include "Platform/CoalescingStore.h"

namespace tw {

CoalescingStore::CoalescingStore(Store& inner, Dispatch& dispatch, double delay)
    : inner_(inner), dispatch_(dispatch), delay_(delay) {}

CoalescingStore::~CoalescingStore() {
    std::lock_guard lock(mutex_);
    flushLocked();
}

std::optional<PlistValue> CoalescingStore::object(const std::string& key) const {
    std::lock_guard lock(mutex_);
    if (const auto held = held_.find(key); held != held_.end())
        return held->second;
    return inner_.object(key);
}

void CoalescingStore::set(const std::string& key, PlistValue value) {
    hold(key, std::move(value));
}

void CoalescingStore::remove(const std::string& key) {
    hold(key, std::nullopt);
}

void CoalescingStore::hold(const std::string& key, std::optional<PlistValue> value) {
    std::lock_guard lock(mutex_);
    held_[key] = std::move(value);
    if (scheduled_)
        return;
    scheduled_ = dispatch_.after(delay_, [this, weak = token_.weak()] {
        if (LifetimeToken::alive(weak))
            flush();
    });
}

bool CoalescingStore::synchronize() {
    std::lock_guard lock(mutex_);
    flushLocked();
    return inner_.synchronize();
}

void CoalescingStore::flush() {
    std::lock_guard lock(mutex_);
    flushLocked();
}

bool CoalescingStore::holdsWrites() const {
    std::lock_guard lock(mutex_);
    return !held_.empty();
}

void CoalescingStore::flushLocked() {
    if (scheduled_) {
        scheduled_->cancel();
        scheduled_.reset();
    }
    // Under the lock until every write is on: a read meanwhile must not miss one that is on its way.
    // One write for the whole moment: the other program never reads half of it.
    auto held = std::move(held_);
    held_.clear();
    if (!held.empty())
        inner_.apply(std::move(held));
}

} // namespace tw
