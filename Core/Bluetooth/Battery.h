#pragma once

#include "Core/Bluetooth/BatteryLevels.h"
#include "Platform/PlistValue.h"
#include "Platform/ProcessRunner.h"
#include "Platform/Registry.h"
#include "Platform/UnicodeText.h"

#include <chrono>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

// The two sources of battery readings: the I/O Registry (cheap) and the system profiler (slow). Every
// failure yields fewer entries, never an error.
namespace Battery {

using Time = std::chrono::system_clock::time_point;

struct RegistryEntry {
    std::optional<std::string> name;
    std::optional<std::string> address;
    BatteryLevels levels;
};

inline constexpr const char* serviceClass = "AppleDeviceManagementHIDEventService";
inline constexpr const char* systemProfilerPath = "/usr/sbin/system_profiler";
// A hung profiler must not stop every later battery update.
inline constexpr double systemProfilerTimeout = 20.0;
// Its real output is a few kilobytes per device; anything far larger is not parsed. The runner's own
// bound, so output it cut short is never taken for whole.
inline constexpr std::size_t maxSystemProfilerOutput = ProcessRunner::maxStandardOutput;

std::vector<RegistryEntry> readRegistry(Registry& registry, Time now);
std::optional<RegistryEntry> parseRegistry(const PlistDictionary& properties, Time now);

// By normalised address.
std::map<std::string, BatteryLevels> readSystemProfiler(ProcessRunner& runner, Time now,
                                                        const UnicodeText& unicode);
std::map<std::string, BatteryLevels> parseSystemProfiler(std::string_view data, Time now,
                                                         const UnicodeText& unicode);
// "80%" gives 80. Digits must form one run ("50-60%" is absent) and the value must lie in 0...100. Every
// character that is a number in the Unicode sense counts, and only ASCII digits spell one: "8٠" is absent.
std::optional<int> percent(std::string_view text, const UnicodeText& unicode);

} // namespace Battery
} // namespace tw
