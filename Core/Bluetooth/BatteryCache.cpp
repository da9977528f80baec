/*
 * Runs one battery read at a time on its serial queue and merges the result back on the main
 * queue. refresh sets refreshing_ and decides on the main thread whether the profiler may run. The
 * background block reads the registry and matches entries that lack an address by device name. It
 * calls the profiler only when a requested device is still missing, then posts merge, which clears
 * refreshing_ and reports changes.
 */
#include "BatteryCache.h"

#include "Core/Bluetooth/Battery.h"
#include "Platform/Bluetooth.h"

#include <algorithm>
#include <memory>
#include <set>

namespace tw {

BatteryCache::BatteryCache(Dispatch& dispatch, Registry& registry, ProcessRunner& runner,
                           const UnicodeText& unicode)
    : dispatch_(dispatch), registry_(registry), runner_(runner), unicode_(unicode),
      queue_(dispatch.queue(queueLabel)) {}

void BatteryCache::refresh(const std::vector<Device>& devices) {
    // While a read runs, this request is dropped; its devices are not kept for later.
    if (refreshing_)
        return;
    refreshing_ = true;
    // The window starts when a refresh may use the profiler, whether or not it then needs it.
    bool allowProfiler = !lastProfiler_ || dispatch_.now() - *lastProfiler_ > profilerInterval;
    if (allowProfiler)
        lastProfiler_ = dispatch_.now();

    // The platform and dispatch outlive the cache; only the cache itself is held weakly.
    auto weak = token_.weak();
    Dispatch* dispatch = &dispatch_;
    Registry* registry = &registry_;
    ProcessRunner* runner = &runner_;
    const UnicodeText* unicode = &unicode_;
    queue_->async([weak, dispatch, registry, runner, unicode, devices, allowProfiler, this] {
        std::map<std::string, BatteryLevels> found;
        for (auto& entry : Battery::readRegistry(*registry, dispatch->date())) {
            if (entry.address) {
                found[normalizedAddress(*entry.address)] = entry.levels;
            } else if (entry.name) {
                // An entry without an address goes to the first requested device with the same
                // name; an entry whose name matches none is dropped.
                auto device = std::find_if(devices.begin(), devices.end(),
                                           [&](const Device& d) { return d.name == *entry.name; });
                if (device != devices.end())
                    found[normalizedAddress(device->address)] = entry.levels;
            }
        }
        bool missing = std::any_of(devices.begin(), devices.end(), [&](const Device& d) {
            return !found.count(normalizedAddress(d.address));
        });
        if (allowProfiler && missing) {
            // The registry always wins.
            for (auto& [address, levels] : Battery::readSystemProfiler(*runner, dispatch->date(), *unicode))
                found.emplace(address, levels);
        }
        // The result goes back to the main queue, and merge is skipped if the cache is gone by
        // then.
        dispatch->async([weak, this, found = std::move(found)] {
            if (LifetimeToken::alive(weak))
                merge(found);
        });
    });
}

void BatteryCache::merge(const std::map<std::string, BatteryLevels>& found) {
    // refreshing_ is cleared before onChange runs, so onChange may start another refresh.
    refreshing_ = false;
    bool changed = false;
    for (const auto& [address, reading] : found) {
        auto it = levels_.find(address);
        // Only a change of levels counts. An identical reading just updates readAt, which keeps it
        // fresh without calling onChange.
        if (it == levels_.end() || !it->second.sameLevels(reading)) {
            levels_[address] = reading;
            changed = true;
        } else {
            it->second.readAt = reading.readAt;
        }
    }
    if (changed && onChange)
        onChange();
}

} // namespace tw
