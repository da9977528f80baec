/*
 * Reads and writes the saved-device list as a JSON array of objects, and gives the normalised
 * Bluetooth address used for comparisons. Decoding goes from the list to each device to its
 * optional hotkey, and any failure at any level makes the whole list unreadable. Address and name
 * are required; every other field keeps its struct default when absent or null but fails when
 * present with the wrong type. Encoding writes every field explicitly, so later reads never depend
 * on defaults.
 */
#include "DeviceSetting.h"

#include "DeviceIcon.h"
#include "JsonCoding.h"

#include <algorithm>
#include <cctype>

namespace tw {

using namespace jsoncoding;

std::string normalizedAddress(std::string_view address) {
    std::string out(address);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return c == ':' ? '-' : static_cast<char>(std::tolower(c)); });
    return out;
}

namespace {
std::optional<HotkeyCombo> decodeHotkey(const Json& json) {
    HotkeyCombo combo;
    if (!json.is_object() || !requiredUInt32(json, "keyCode", combo.keyCode) ||
        !requiredUInt32(json, "modifiers", combo.modifiers))
        return std::nullopt;
    return combo;
}

std::optional<DeviceSetting> decodeDevice(const Json& json) {
    if (!json.is_object())
        return std::nullopt;
    DeviceSetting d;
    std::optional<std::string> icon;
    if (!requiredString(json, "address", d.address) || !requiredString(json, "name", d.name) ||
        !optionalString(json, "icon", icon) || !optionalBool(json, "showInMenuBar", d.showInMenuBar) ||
        !optionalBool(json, "pinInput", d.pinInput) ||
        !optionalBool(json, "connectOnWake", d.connectOnWake) ||
        !optionalBool(json, "disconnectOnSleep", d.disconnectOnSleep) ||
        !optionalBool(json, "connectOnly", d.connectOnly))
        return std::nullopt;
    if (icon)
        d.icon = std::string(DeviceIcon::saved(*icon).rawValue());
    auto hotkey = json.find("hotkey");
    // An absent or null "hotkey" means no shortcut, while one that is present but malformed fails
    // the whole device.
    if (hotkey != json.end() && !hotkey->is_null()) {
        d.hotkey = decodeHotkey(*hotkey);
        if (!d.hotkey)
            return std::nullopt;
    }
    return d;
}
} // namespace

std::optional<std::vector<DeviceSetting>> DeviceSetting::decodeList(const PlistData& data) {
    auto json = parse(data);
    if (!json || !json->is_array())
        return std::nullopt;
    std::vector<DeviceSetting> devices;
    for (const auto& item : *json) {
        auto device = decodeDevice(item);
        if (!device)
            return std::nullopt;
        devices.push_back(std::move(*device));
    }
    return devices;
}

std::optional<PlistData> DeviceSetting::encodeList(const std::vector<DeviceSetting>& devices) {
    OrderedJson list = OrderedJson::array();
    for (const auto& d : devices) {
        OrderedJson item = OrderedJson::object();
        item["address"] = d.address;
        item["name"] = d.name;
        item["icon"] = d.icon;
        item["showInMenuBar"] = d.showInMenuBar;
        item["pinInput"] = d.pinInput;
        item["connectOnWake"] = d.connectOnWake;
        item["disconnectOnSleep"] = d.disconnectOnSleep;
        item["connectOnly"] = d.connectOnly;
        // Left out rather than written as null when unset; the reader treats both the same way.
        if (d.hotkey) {
            OrderedJson combo = OrderedJson::object();
            combo["keyCode"] = d.hotkey->keyCode;
            combo["modifiers"] = d.hotkey->modifiers;
            item["hotkey"] = std::move(combo);
        }
        list.push_back(std::move(item));
    }
    return dump(list);
}

} // namespace tw
