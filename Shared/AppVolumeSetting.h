#pragma once

#include "Platform/PlistValue.h"

#include <map>
#include <optional>
#include <string>

namespace tw {

// One app's own volume, as stored in the JSON object under "appVolumes" (bundle identifier to setting).
struct AppVolumeSetting {
    float gain = 1.0f; // 1.0 leaves the app unchanged
    bool muted = false;

    bool operator==(const AppVolumeSetting&) const = default;

    // An unmuted entry at this gain or above means "unchanged" and is never stored.
    static constexpr float unchangedGain = 0.999f;

    // Any fault anywhere gives none: the whole map is unreadable.
    static std::optional<std::map<std::string, AppVolumeSetting>> decodeMap(const PlistData& json);
    // Compact JSON. None when it cannot be encoded (a gain that is not a finite number).
    static std::optional<PlistData> encodeMap(const std::map<std::string, AppVolumeSetting>& volumes);
};

} // namespace tw
