/*
 * Reads device properties afresh from the audio hardware on every call. all lists every system
 * device that has a readable UID. byUID and builtInMicrophone scan that list from the start, so
 * each lookup queries every device's properties again.
 */
#include "AudioDevice.h"

#include "Core/Audio/CA.h"

namespace tw {

namespace {
bool hasStreams(AudioHardware& hw, AudioObjectID id, std::uint32_t scope) {
    // Only the size of the stream list is asked for, never its contents.
    std::uint32_t size = 0;
    // At least one 4-byte stream id; a shorter answer holds none.
    return hw.getPropertyDataSize(id, {AudioSelector::streams, scope}, size) == AudioStatus::ok && size > 3;
}
} // namespace

std::optional<AudioDevice> AudioDevice::fromID(AudioHardware& hw, AudioObjectID id) {
    auto uid = CA::getString(hw, id, {AudioSelector::deviceUID});
    if (!uid)
        return std::nullopt;
    AudioDevice device;
    device.id = id;
    device.uid = *uid;
    // The name falls back to the UID, so it is never empty when the UID is not.
    device.name = CA::getString(hw, id, {AudioSelector::name}).value_or(*uid);
    // A transport of 0 matches no named transport, so such a device is never taken as built in or
    // Bluetooth.
    device.transport = CA::getUInt32(hw, id, {AudioSelector::transportType}).value_or(0);
    device.hasInput = hasStreams(hw, id, AudioScope::input);
    device.hasOutput = hasStreams(hw, id, AudioScope::output);
    return device;
}

std::vector<AudioDevice> AudioDevice::all(AudioHardware& hw) {
    std::vector<AudioDevice> devices;
    // Devices whose UID cannot be read are dropped from the list.
    for (AudioObjectID id : CA::getArray(hw, kAudioObjectSystemObject, {AudioSelector::devices}, 0))
        if (auto device = fromID(hw, id))
            devices.push_back(std::move(*device));
    return devices;
}

std::optional<AudioDevice> AudioDevice::byUID(AudioHardware& hw, const std::string& uid) {
    for (auto& device : all(hw))
        if (device.uid == uid)
            return device;
    return std::nullopt;
}

std::optional<AudioDevice> AudioDevice::builtInMicrophone(AudioHardware& hw) {
    for (auto& device : all(hw))
        if (device.transport == AudioTransport::builtIn && device.hasInput)
            return device;
    return std::nullopt;
}

} // namespace tw
