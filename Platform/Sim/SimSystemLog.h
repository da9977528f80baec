/*
 * Stores every written entry in memory behind a mutex so tests can read what was logged from any
 * thread. Each accessor locks the same mutex and returns copies, and `clear` empties the store.
 */
#pragma once

#include "Platform/SystemLog.h"

#include <mutex>
#include <vector>

namespace tw::sim {

// A system log that keeps every entry for tests to read.
class SimSystemLog : public SystemLog {
public:
    // One write call, its four arguments kept as given.
    struct Entry {
        Level level;
        std::string subsystem;
        std::string category;
        std::string message;
    };
    void write(Level level, const std::string& subsystem, const std::string& category,
               const std::string& message) override {
        std::lock_guard lock(mutex_);
        entries_.push_back({level, subsystem, category, message});
    }
    std::vector<Entry> entries() const {
        std::lock_guard lock(mutex_);
        // A copy is returned so callers can read it after the lock is released while writes go on.
        return entries_;
    }
    // Just the message texts, in write order.
    std::vector<std::string> messages() const {
        std::lock_guard lock(mutex_);
        std::vector<std::string> out;
        for (const auto& e : entries_)
            out.push_back(e.message);
        return out;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        entries_.clear();
    }

private:
    mutable std::mutex mutex_;
    std::vector<Entry> entries_;
};

} // namespace tw::sim
