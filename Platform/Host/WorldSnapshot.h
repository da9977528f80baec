#pragma once

#include "Platform/AudioHardware.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tw::host {

// What the settings program reads of the simulated Mac the agent holds, as one value: the audio devices
// with their defaults, the installed apps and the keyboard layout. The agent serves it as JSON; the
// settings program answers its audio, workspace and keyboard questions from the last one it received.
// A value that could not be read on the agent's side is absent here, so a read of it fails there too.
struct WorldSnapshot {
    struct Device {
        AudioObjectID id = 0;
        std::optional<std::string> uid;
        std::optional<std::string> name;
        std::optional<std::uint32_t> transport;
        std::optional<std::vector<AudioObjectID>> inputStreams;
        std::optional<std::vector<AudioObjectID>> outputStreams;
        std::optional<double> nominalSampleRate;
        bool operator==(const Device&) const = default;
    };
    struct App {
        std::string bundleIdentifier;
        std::string path;
        std::optional<std::string> iconPath;
        bool operator==(const App&) const = default;
    };
    // What one key writes with no modifiers, or the status its translation failed with.
    struct Key {
        OSStatus status = 0;
        std::u16string text;
        bool operator==(const Key&) const = default;
    };

    // In the audio system's order; none when the list itself could not be read.
    std::optional<std::vector<Device>> devices = std::vector<Device>{};
    std::optional<AudioObjectID> defaultInput;
    std::optional<AudioObjectID> defaultOutput;
    std::optional<AudioObjectID> defaultSystemOutput;
    std::vector<App> apps;
    std::uint32_t keyboardType = 0;
    // Keys that write something or fail, by key code; none when there is no ASCII-capable layout data.
    std::optional<std::map<std::uint16_t, Key>> keys;

    bool operator==(const WorldSnapshot&) const = default;

    // Key codes asked of the layout: every key of a Mac keyboard.
    static constexpr std::uint16_t keyCodes = 128;
    // The largest snapshot either side accepts, and its deepest nesting.
    static constexpr std::size_t maxBytes = 256 * 1024;
    static constexpr int maxDepth = 6;

    std::string toJson() const;
    // None when `json` is too large, nested too deep or not of this shape.
    static std::optional<WorldSnapshot> fromJson(std::string_view json);
};

} // namespace tw::host
