/*
 * Reads and sets the system's default input or output device through the system object's
 * default-device properties, choosing the selector by direction.
 */
#include "DefaultDevice.h"

#include "Core/Audio/CA.h"

namespace tw::DefaultDevice {

namespace {
std::uint32_t selectorFor(Direction direction) {
    return direction == Direction::input ? AudioSelector::defaultInputDevice
                                         : AudioSelector::defaultOutputDevice;
}
} // namespace

std::optional<AudioObjectID> id(AudioHardware& hw, Direction direction) {
    auto value = CA::getUInt32(hw, kAudioObjectSystemObject, {selectorFor(direction)});
    // A value of 0 is treated like an unreadable one, so callers never get device 0.
    if (!value || *value == 0)
        return std::nullopt;
    return *value;
}

bool set(AudioHardware& hw, Direction direction, AudioObjectID device) {
    OSStatus status =
        hw.setPropertyData(kAudioObjectSystemObject, {selectorFor(direction)}, sizeof device, &device);
    // The alert output follows the output. Its status is ignored, and only the first set decides
    // the result.
    if (direction == Direction::output)
        hw.setPropertyData(kAudioObjectSystemObject, {AudioSelector::defaultSystemOutputDevice},
                           sizeof device, &device);
    return status == AudioStatus::ok;
}

} // namespace tw::DefaultDevice
