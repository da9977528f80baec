#pragma once

#include "Core/Bluetooth/BatteryLevels.h"
#include "Platform/Dispatch.h"
#include "Platform/ProcessRunner.h"
#include "Platform/Registry.h"
#include "Platform/UnicodeText.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace tw {

// The latest battery reading per headphone, refreshed in the background: the registry on every refresh,
// the system profiler at most once a minute and only for devices the registry missed. Lives on the main
// thread; the reads run on the serial queue "tonwell.battery".
class BatteryCache {
public:
    struct Device {
        std::string address;
        std::string name;
    };

    static constexpr double profilerInterval = 60.0;
    static constexpr const char* queueLabel = "tonwell.battery";

    BatteryCache(Dispatch& dispatch, Registry& registry, ProcessRunner& runner, const UnicodeText& unicode);
    BatteryCache(const BatteryCache&) = delete;
    BatteryCache& operator=(const BatteryCache&) = delete;

    // Called after a refresh that added or changed a reading.
    std::function<void()> onChange;

    // By normalised address; entries are never removed, old ones age out (`BatteryLevels::isFresh`).
    const std::map<std::string, BatteryLevels>& levels() const { return levels_; }
    bool refreshing() const { return refreshing_; }

    // Starts one background read for these devices, unless one is running (then the request is dropped).
    void refresh(const std::vector<Device>& devices);

private:
    void merge(const std::map<std::string, BatteryLevels>& found);

    Dispatch& dispatch_;
    Registry& registry_;
    ProcessRunner& runner_;
    const UnicodeText& unicode_;
    SerialQueueRef queue_;
    std::map<std::string, BatteryLevels> levels_;
    std::optional<double> lastProfiler_; // none: the distant past
    bool refreshing_ = false;
    LifetimeToken token_;
};

} // namespace tw
