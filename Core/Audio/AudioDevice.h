#pragma once

#include "Platform/AudioHardware.h"

#include <optional>
#include <string>
#include <vector>

namespace tw {

// One audio device as the audio system describes it now. Nothing is cached: every lookup reads afresh.
struct AudioDevice {
    AudioObjectID id = 0;
    std::string uid;
    // The UID when the name cannot be read.
    std::string name;
    // 0 when it cannot be read.
    std::uint32_t transport = 0;
    bool hasInput = false;
    bool hasOutput = false;

    bool operator==(const AudioDevice&) const = default;

    bool isBluetooth() const {
        return transport == AudioTransport::bluetooth || transport == AudioTransport::bluetoothLE;
    }

    // The device with this id; none when its UID cannot be read.
    static std::optional<AudioDevice> fromID(AudioHardware& hw, AudioObjectID id);
    // Every device that has a UID, in the system's order.
    static std::vector<AudioDevice> all(AudioHardware& hw);
    // The first device whose UID equals `uid` exactly.
    static std::optional<AudioDevice> byUID(AudioHardware& hw, const std::string& uid);
    // The first built-in device with input.
    static std::optional<AudioDevice> builtInMicrophone(AudioHardware& hw);
};

} // namespace tw
