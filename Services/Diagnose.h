#pragma once

#include "Services/Machine.h"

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

    // What the text reads, and nothing more: the entry point's "--diagnose" builds only these.
    struct Sources {
        AudioHardware& audio;
        const Bundle& bundle;
        const ProcessInfo& processInfo;
        Settings& settings;
        Registry& registry;
        Dispatch& dispatch;
        Accessibility& accessibility;
    };

    // Main thread only: it refreshes `monitor` first, then reads the audio system and the registry
    // directly. Always ends in a line feed.
    static std::string text(const Sources& sources, AudioProcessMonitor& monitor);
    static std::string text(const Machine& machine, AudioProcessMonitor& monitor) {
        return text(Sources{machine.audio, machine.bundle, machine.processInfo, machine.settings,
                            machine.registry, machine.dispatch, machine.accessibility},
                    monitor);
    }

private:
    static std::string transport(std::uint32_t code);
};

} // namespace tw
