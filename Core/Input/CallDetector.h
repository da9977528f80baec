#pragma once

#include "Core/Audio/AudioProcess.h"

#include <string>
#include <vector>

namespace tw {

// Whether a call is going on: a known meeting app is recording. Playing alone never counts.
class CallDetector {
public:
    CallDetector() = delete;

    // True when a process records and its bundle identifier is a meeting app, begins with one followed by
    // ".", or its owning app is one. Case-sensitive.
    static bool inCall(const std::vector<AudioProcess>& processes,
                       const std::vector<std::string>& meetingApps);
};

} // namespace tw
