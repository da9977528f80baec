#pragma once

#include "App/Machine.h"

#include <cstdint>
#include <string>

namespace tw {

class AudioProcessMonitor;

// A plain-text snapshot of what the agent sees: versions, audio devices and their default roles, the
// preferred microphone, audio processes, call detection, battery entries and Accessibility trust. It
// prints no device UID.
class Diagnose {
public:
    Diagnose() = delete;

    // Main thread only: it refreshes `monitor` first, then reads the audio system and the registry
    // directly. Always ends in a line feed.
    static std::string text(const Machine& machine, AudioProcessMonitor& monitor);

private:
    static std::string transport(std::uint32_t code);
};

} // namespace tw
