#include "PlayerTracker.h"

#include "Shared/Settings.h"

#include <algorithm>

namespace tw {

const std::set<std::string>& PlayerTracker::ignored() {
    static const std::set<std::string> ids{
        "com.apple.systemsoundserverd",  "com.apple.coreaudiod", "com.apple.NotificationCenter",
        "com.apple.controlcenter",       "com.apple.finder",     "com.apple.Siri",
        "com.apple.accessibility.heard",
    };
    return ids;
}

void PlayerTracker::update(const std::set<std::string>& outputApps) {
    // Always the built-in meeting list, not the user's: a call app the user left off that setting is
    // still no music player.
    const auto& meetings = Settings::defaultMeetingApps();
    std::set<std::string> now;
    for (const auto& id : outputApps)
        if (!ignored().contains(id) && std::find(meetings.begin(), meetings.end(), id) == meetings.end())
            now.insert(id);

    // std::set iterates in ascending byte order, so the greatest identifier of a batch ends up in front.
    for (const auto& id : now) {
        if (playing_.contains(id))
            continue;
        std::erase(history_, id);
        history_.insert(history_.begin(), id);
    }
    playing_ = std::move(now);
    if (history_.size() > historyLimit)
        history_.resize(historyLimit);
}

std::optional<std::string> PlayerTracker::target(const std::set<std::string>& runningApps) const {
    for (const auto& id : history_)
        if (playing_.contains(id))
            return id;
    for (const auto& id : history_)
        if (runningApps.contains(id))
            return id;
    return std::nullopt;
}

} // namespace tw
