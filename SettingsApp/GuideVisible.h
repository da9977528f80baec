#pragma once

#include "Platform/Notifications.h"

#include <string>

namespace tw {

// The in-process notification that hides the guide window while the user is in System Settings and brings
// it back. Its object is "false" to hide; any other object, or none, shows.
inline constexpr const char* guideVisible = "tonwell.guide.visible";

inline void postGuideVisible(LocalNotificationCenter& local, bool visible) {
    local.post(guideVisible, visible ? "true" : "false");
}

} // namespace tw
