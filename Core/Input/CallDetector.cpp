/*
 * Scans audio processes for one that records while belonging to a listed meeting app; the first
 * match ends the scan.
 */
#include "Core/Input/CallDetector.h"

namespace tw {

namespace {
// The dot is required for a prefix match: app "com.x" matches "com.x.helper" but not "com.xy".
bool belongsTo(const AudioProcess& process, const std::string& app) {
    const std::string& id = process.bundleID;
    return id == app || process.appID == app ||
           (id.size() > app.size() && id.compare(0, app.size(), app) == 0 && id[app.size()] == '.');
}
} // namespace

bool CallDetector::inCall(const std::vector<AudioProcess>& processes,
                          const std::vector<std::string>& meetingApps) {
    for (const auto& process : processes) {
        if (!process.runningInput)
            continue;
        for (const auto& app : meetingApps)
            if (belongsTo(process, app))
                return true;
    }
    return false;
}

} // namespace tw
