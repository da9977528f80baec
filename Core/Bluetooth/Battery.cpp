/*
 * Turns two sources into BatteryLevels. One is the property dictionaries of registry services of
 * one class; the other is the system profiler's JSON, keyed by normalised device address. Every
 * number passes through level, so only values in 0...100 survive, and an entry with no level at
 * all is dropped. The profiler's text values go through percent, which accepts one run of ASCII
 * digits and rejects text holding numbers of other scripts.
 */
#include "Battery.h"

#include "Core/Log.h"
#include "Platform/Bluetooth.h"

#include <nlohmann/json.hpp>

namespace tw::Battery {

namespace {
// One rule for every source: a level lies in 0...100; anything else (a sensor's 255, -1, not a number) is
// no reading.
std::optional<int> level(double value) {
    // The range is written negated so that NaN, which fails both comparisons, is rejected.
    // Fractions are truncated: 80.7 gives 80.
    if (!(value >= 0 && value <= 100))
        return std::nullopt;
    return static_cast<int>(value);
}

std::optional<int> number(const PlistDictionary& properties, const char* key) {
    auto it = properties.find(key);
    if (it == properties.end())
        return std::nullopt;
    // Integer and real values are both read; any other value type counts as no reading.
    if (const auto* i = it->second.asInteger())
        return level(static_cast<double>(*i));
    if (const auto* r = it->second.asReal())
        return level(*r);
    return std::nullopt;
}

std::optional<std::string> string(const PlistDictionary& properties, const char* key) {
    auto it = properties.find(key);
    if (it == properties.end() || !it->second.asString())
        return std::nullopt;
    return *it->second.asString();
}

std::optional<int> percentMember(const nlohmann::json& device, const char* key, const UnicodeText& unicode) {
    auto it = device.find(key);
    if (it == device.end() || !it->is_string())
        return std::nullopt;
    return percent(it->get_ref<const std::string&>(), unicode);
}
} // namespace

std::vector<RegistryEntry> readRegistry(Registry& registry, Time now) {
    std::vector<RegistryEntry> entries;
    auto services = registry.matchingServices(serviceClass);
    if (!services)
        return entries;
    for (const auto& properties : *services) {
        if (!properties)
            continue;
        if (auto entry = parseRegistry(*properties, now))
            entries.push_back(std::move(*entry));
    }
    return entries;
}

std::optional<RegistryEntry> parseRegistry(const PlistDictionary& properties, Time now) {
    BatteryLevels levels;
    levels.left = number(properties, "BatteryPercentLeft");
    levels.right = number(properties, "BatteryPercentRight");
    levels.caseLevel = number(properties, "BatteryPercentCase");
    // The first of these keys with a valid level wins: a key holding 255 leaves single empty, and
    // the next key is tried.
    for (const char* key : {"BatteryPercentSingle", "BatteryPercentCombined", "BatteryPercent"}) {
        if ((levels.single = number(properties, key)))
            break;
    }
    levels.readAt = now;
    // A service that reports no valid level at all yields no entry.
    if (!levels.left && !levels.right && !levels.caseLevel && !levels.single)
        return std::nullopt;
    return RegistryEntry{string(properties, "Product"), string(properties, "DeviceAddress"), levels};
}

std::map<std::string, BatteryLevels> readSystemProfiler(ProcessRunner& runner, Time now,
                                                        const UnicodeText& unicode) {
    auto result = runner.run(systemProfilerPath, {"SPBluetoothDataType", "-json", "-detailLevel", "basic"},
                             systemProfilerTimeout);
    // A timeout is logged. A timeout, a failed start and truncated output each give an empty map.
    if (result.timedOut)
        Log::info("system_profiler did not finish within " +
                  std::to_string(static_cast<int>(systemProfilerTimeout)) + " s; ended it");
    if (!result.started || result.timedOut || result.outputTruncated)
        return {};
    return parseSystemProfiler(result.standardOutput, now, unicode);
}

std::map<std::string, BatteryLevels> parseSystemProfiler(std::string_view data, Time now,
                                                         const UnicodeText& unicode) {
    std::map<std::string, BatteryLevels> found;
    // Output over the runner's own bound is rejected before it is parsed.
    if (data.size() > maxSystemProfilerOutput)
        return found;
    // Parsed without exceptions: malformed JSON comes back discarded instead of being thrown.
    auto json = nlohmann::json::parse(data, nullptr, false);
    if (json.is_discarded() || !json.is_object())
        return found;
    auto top = json.find("SPBluetoothDataType");
    if (top == json.end() || !top->is_array())
        return found;
    // One non-object section rejects the whole output, not just that section.
    for (const auto& section : *top)
        if (!section.is_object())
            return found;
    for (const auto& section : *top) {
        for (const auto& [member, list] : section.items()) {
            // Only members whose name starts with "device_" are read; rfind at position 0 is a
            // prefix test.
            if (member.rfind("device_", 0) != 0 || !list.is_array())
                continue;
            // A device list holding any non-object item is skipped as a whole; other lists in the
            // same section still count.
            bool allObjects = true;
            for (const auto& item : list)
                allObjects = allObjects && item.is_object();
            if (!allObjects)
                continue;
            for (const auto& item : list) {
                for (const auto& [name, device] : item.items()) {
                    if (!device.is_object())
                        continue;
                    auto address = device.find("device_address");
                    if (address == device.end() || !address->is_string())
                        continue;
                    BatteryLevels levels;
                    levels.left = percentMember(device, "device_batteryLevelLeft", unicode);
                    levels.right = percentMember(device, "device_batteryLevelRight", unicode);
                    levels.caseLevel = percentMember(device, "device_batteryLevelCase", unicode);
                    levels.single = percentMember(device, "device_batteryLevelMain", unicode);
                    levels.readAt = now;
                    if (!levels.left && !levels.right && !levels.caseLevel && !levels.single)
                        continue;
                    // A later device with the same normalised address overwrites an earlier one.
                    found[normalizedAddress(address->get<std::string>())] = levels;
                }
            }
        }
    }
    return found;
}

std::optional<int> percent(std::string_view text, const UnicodeText& unicode) {
    std::optional<int> value;
    bool runEnded = false;
    // For "80%", '8' and then '0' build 80, and '%' ends the run. For "50-60%", '-' ends the run
    // after 50, and the later '6' makes the result none.
    for (std::size_t i = 0; i < text.size();) {
        if (static_cast<unsigned char>(text[i]) >= 0x80) {
            // A number of another script (a digit, "½") is kept like the others but spells no decimal
            // integer; other characters end a run of digits.
            auto end = i;
            // Consecutive bytes at or above 0x80 are checked as one piece, so no multibyte
            // character is split.
            while (end < text.size() && static_cast<unsigned char>(text[end]) >= 0x80)
                ++end;
            if (unicode.containsNumber(text.substr(i, end - i)))
                return std::nullopt;
            // Non-ASCII text that is not a number ends a run of digits, like any other character.
            runEnded = runEnded || value.has_value();
            i = end;
            continue;
        }
        const char c = text[i++];
        if (c >= '0' && c <= '9') {
            if (runEnded)
                return std::nullopt;
            value = value.value_or(0) * 10 + (c - '0');
            // Past any level already; stopping here also keeps a long run of digits from overflowing.
            if (*value > 100)
                return std::nullopt;
        } else if (value) {
            runEnded = true;
        }
    }
    // Text with no digits gives none; a value that gets here is already at most 100.
    return value ? level(*value) : std::nullopt;
}

} // namespace tw::Battery
