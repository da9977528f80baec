/*
 * Builds one entry per running, non-ignored app from a list of audio processes. Each process is
 * keyed by its owning app or, when that is unknown, by the prefix rule of AppGrouping::parent. The
 * entries are gathered in a sorted map, so the result comes out in key order with each entry's
 * process ids sorted.
 */
#include "AppVolumePlan.h"

#include "Core/Audio/AppGrouping.h"

#include <algorithm>
#include <map>

namespace tw {

std::vector<AppVolumePlan::Entry> AppVolumePlan::entries(const std::vector<AudioProcess>& processes,
                                                         const std::set<std::string>& runningApps,
                                                         const std::set<std::string>& ignored) {
    std::map<std::string, Entry> byApp; // std::string orders by code point (byte order of UTF-8)
    for (const auto& p : processes) {
        if (p.bundleID.empty())
            continue;
        // An empty appID falls back to the prefix rule: "com.example.Editor.Helper" with
        // "com.example.Editor" running gives the key "com.example.Editor".
        std::string key = p.appID.empty() ? AppGrouping::parent(p.bundleID, runningApps) : p.appID;
        if (!runningApps.contains(key) || ignored.contains(key))
            continue;
        Entry& entry = byApp[key];
        entry.bundleID = key;
        entry.processes.push_back(p.object);
        // Once any process of the app runs output, the entry stays playing.
        entry.playing = entry.playing || p.runningOutput;
    }
    std::vector<Entry> out;
    for (auto& [key, entry] : byApp) {
        std::sort(entry.processes.begin(), entry.processes.end());
        out.push_back(std::move(entry));
    }
    return out;
}

} // namespace tw
