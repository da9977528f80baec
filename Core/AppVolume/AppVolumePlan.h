#pragma once

#include "Core/Audio/AudioProcess.h"

#include <set>
#include <string>
#include <vector>

namespace tw {

// Groups audio processes by the running app a user would name.
class AppVolumePlan {
public:
    AppVolumePlan() = delete;

    // One app with audio processes.
    struct Entry {
        std::string bundleID;
        // Ascending.
        std::vector<AudioObjectID> processes;
        // At least one of them plays.
        bool playing = false;
        bool operator==(const Entry&) const = default;
    };

    // Processes without a bundle identifier, of apps that do not run and of ignored apps form no entry.
    // Sorted by bundle identifier in code-point order.
    static std::vector<Entry> entries(const std::vector<AudioProcess>& processes,
                                      const std::set<std::string>& runningApps,
                                      const std::set<std::string>& ignored);
};

} // namespace tw
