/*
 * Converts the per-app volume map to and from a JSON object keyed by bundle identifier, where each
 * value holds "gain" and "muted". Decoding fails as a whole on any bad entry, and encoding fails
 * only on a non-finite gain.
 */
#include "AppVolumeSetting.h"

#include "JsonCoding.h"

namespace tw {

using namespace jsoncoding;

std::optional<std::map<std::string, AppVolumeSetting>> AppVolumeSetting::decodeMap(const PlistData& data) {
    auto json = parse(data);
    if (!json || !json->is_object())
        return std::nullopt;
    std::map<std::string, AppVolumeSetting> volumes;
    for (const auto& [bundleID, item] : json->items()) {
        AppVolumeSetting setting;
        // Both keys are required, so one entry missing "gain" or "muted" throws away every entry,
        // not just that app.
        if (!item.is_object() || !requiredFloat(item, "gain", setting.gain) ||
            !requiredBool(item, "muted", setting.muted))
            return std::nullopt;
        volumes[bundleID] = setting;
    }
    return volumes;
}

std::optional<PlistData> AppVolumeSetting::encodeMap(const std::map<std::string, AppVolumeSetting>& volumes) {
    OrderedJson object = OrderedJson::object();
    for (const auto& [bundleID, setting] : volumes) {
        // A NaN or infinite gain ends the whole encoding, not just this entry.
        auto gain = encodableFloat(setting.gain);
        if (!gain)
            return std::nullopt;
        OrderedJson item = OrderedJson::object();
        item["gain"] = *gain;
        item["muted"] = setting.muted;
        object[bundleID] = std::move(item);
    }
    return dump(object);
}

} // namespace tw
