#pragma once

#include "Core/Audio/Direction.h"
#include "Platform/AudioHardware.h"

#include <optional>

namespace tw::DefaultDevice {

// The current default input or output device; none when unreadable or 0.
std::optional<AudioObjectID> id(AudioHardware& hw, Direction direction);
// Makes `device` the default; setting the output also moves the alert output with it. True when the
// system accepted the input or output change (the alert output's answer is not looked at).
bool set(AudioHardware& hw, Direction direction, AudioObjectID device);

} // namespace tw::DefaultDevice
