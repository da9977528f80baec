/*
 * Keeps a defaults domain in a map behind one mutex, so each call is atomic across threads; counts
 * of writes and synchronizes let tests check how often it was used.
 */
#include "MemoryStore.h"

namespace tw::sim {

std::optional<PlistValue> MemoryStore::object(const std::string& key) const {
    std::lock_guard lock(mutex_);
    auto it = values_.find(key);
    if (it == values_.end())
        return std::nullopt;
    return it->second;
}

void MemoryStore::set(const std::string& key, PlistValue value) {
    std::lock_guard lock(mutex_);
    values_[key] = std::move(value);
    ++writes_;
}

void MemoryStore::remove(const std::string& key) {
    std::lock_guard lock(mutex_);
    values_.erase(key);
    // A removal counts as a write even when the key was absent.
    ++writes_;
}

bool MemoryStore::synchronize() {
    std::lock_guard lock(mutex_);
    ++synchronizes_;
    return true;
}

std::map<std::string, PlistValue> MemoryStore::snapshot() const {
    std::lock_guard lock(mutex_);
    return values_;
}

int MemoryStore::synchronizeCount() const {
    std::lock_guard lock(mutex_);
    return synchronizes_;
}

int MemoryStore::writeCount() const {
    std::lock_guard lock(mutex_);
    return writes_;
}

} // namespace tw::sim
