#pragma once

#include <atomic>

namespace tw {

// The gain of a running tap and whether sound came through it, shared between the main thread and the
// tap's IO queue. Each is one word read and written whole, and nothing else depends on the order in
// which the other thread sees them, so relaxed atomics are enough: a new gain applies from the next
// cycle.
class GainBox {
public:
    explicit GainBox(float gain) : gain_(gain) {}
    GainBox(const GainBox&) = delete;
    GainBox& operator=(const GainBox&) = delete;

    // 1.0 leaves the sound unchanged.
    float gain() const { return gain_.load(std::memory_order_relaxed); }
    void setGain(float gain) { gain_.store(gain, std::memory_order_relaxed); }
    // Becomes true the first time a non-zero sample is read, and stays true.
    bool sawSignal() const { return sawSignal_.load(std::memory_order_relaxed); }
    void noteSignal() { sawSignal_.store(true, std::memory_order_relaxed); }

private:
    std::atomic<float> gain_;
    std::atomic<bool> sawSignal_{false};
    static_assert(std::atomic<float>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);
};

} // namespace tw
