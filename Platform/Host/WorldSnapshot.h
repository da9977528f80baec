#pragma once

#include "Platform/AudioHardware.h"
#include "Platform/Workspace.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tw::host {

// What the settings program reads of the simulated Mac the agent holds, as one value: the audio devices
// with their defaults, the installed apps, the keyboard layout and the on-screen windows with the apps
// that own them. The agent serves it as JSON; the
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
    // One entry of the window server's list: the values of its layer, owner and bounds ("X", "Y",
    // "Width", "Height") that were of the expected type, each absent otherwise.
    struct Window {
        std::optional<std::int64_t> layer;
        std::optional<std::int64_t> ownerPID;
        std::optional<std::array<double, 4>> bounds;
        bool operator==(const Window&) const = default;
    };
    // A running app that owns a listed window.
    struct RunningApp {
        ProcessID pid = 0;
        std::string bundleIdentifier;
        std::string name;
        bool operator==(const RunningApp&) const = default;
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
    // The on-screen windows front to back; none when the server answered nothing or not a list of
    // dictionaries.
    std::optional<std::vector<Window>> windows = std::vector<Window>{};
    std::vector<RunningApp> windowOwners;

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
