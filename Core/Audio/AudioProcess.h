#pragma once

#include "Platform/AudioHardware.h"
#include "Platform/Workspace.h"

#include <string>

namespace tw {

// One audio client process of the audio system.
struct AudioProcess {
    AudioObjectID object = 0;
    // 0 when it cannot be read.
    ProcessID pid = 0;
    // Empty when none can be found.
    std::string bundleID;
    bool runningInput = false;
    bool runningOutput = false;
    // The running application that owns the process.
    std::string appID;

    bool operator==(const AudioProcess&) const = default;
};

} // namespace tw
