#pragma once

#include "HotkeyCombo.h"
#include "Platform/PlistValue.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

// A Bluetooth address in the form every comparison uses: lower case, every ":" replaced by "-".
std::string normalizedAddress(std::string_view address);

// One saved headphone, as stored in the JSON array under "devices".
struct DeviceSetting {
    std::string address; // as stored; `Settings::addDevice` stores it normalised
    std::string name;
    std::string icon = "headphones"; // a `DeviceIcon` raw value
    bool showInMenuBar = true;
    bool pinInput = true;
    bool connectOnWake = false;
    bool disconnectOnSleep = false;
    bool connectOnly = false;
    std::optional<HotkeyCombo> hotkey;

    bool operator==(const DeviceSetting&) const = default;

    // The stored list. Any fault anywhere (bad JSON, a missing required key, a key of the wrong type)
    // gives none: the whole list is unreadable.
    static std::optional<std::vector<DeviceSetting>> decodeList(const PlistData& json);
    // Compact JSON, fields in declaration order, "hotkey" only when present. None when it cannot be
    // encoded.
    static std::optional<PlistData> encodeList(const std::vector<DeviceSetting>& devices);
};

} // namespace tw
