#pragma once

#include "Platform/AudioHardware.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tw::CA {

// Reads an array of 32-bit items (object ids). `fill` is what the buffer holds before the read.
// Any failure gives an empty list.
std::vector<std::uint32_t> getArray(AudioHardware& hw, AudioObjectID object,
                                    const AudioPropertyAddress& address, std::uint32_t fill = 0);
// Reads a string property; none on failure or an empty reference.
std::optional<std::string> getString(AudioHardware& hw, AudioObjectID object,
                                     const AudioPropertyAddress& address);
// Reads a 4-byte property; none on failure.
std::optional<std::uint32_t> getUInt32(AudioHardware& hw, AudioObjectID object,
                                       const AudioPropertyAddress& address);

// One registered property listener, alive exactly as long as its owner keeps it. The handler runs on
// the main queue. The hardware must outlive the listener.
class Listener {
public:
    Listener(AudioHardware& hw, AudioObjectID object, const AudioPropertyAddress& addr,
             std::function<void()> handler);
    ~Listener();
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    const AudioObjectID object;
    const AudioPropertyAddress addr;
    // The very block registered, and removed again on release.
    const AudioListenerBlockRef block;

private:
    AudioHardware& hw_;
};

} // namespace tw::CA
