/*
 * Builds the plain-text diagnostic report one line at a time. The lines are, in order: a version
 * line, each audio device with its transport, directions, nominal sample rate and default roles,
 * the preferred microphone, the audio processes after a monitor refresh, the call verdict, the
 * battery registry entries and Accessibility trust. Helpers turn a missing or unreadable value
 * into "?", so each section still prints. The lines collect in a vector and are joined with a line
 * feed after each, so the text always ends in one. A heading that starts with a line feed leaves a
 * blank line above it.
 */
#include "Services/Diagnose.h"

#include "Core/Audio/AudioDevice.h"
#include "Core/Audio/AudioProcessMonitor.h"
#include "Core/Audio/DefaultDevice.h"
#include "Core/Bluetooth/Battery.h"
#include "Core/Input/CallDetector.h"
#include "Core/Input/InputPinner.h"
#include "Services/QuotedLiteral.h"
#include "Shared/Settings.h"

#include <cmath>
#include <vector>

namespace tw {

namespace {

std::string infoText(const Bundle& bundle, const std::string& key) {
    // Only a string value counts; a missing key or a value of another type reads "?".
    if (auto value = bundle.infoValue(key); value && value->asString())
        return *value->asString();
    return "?";
}

// The UID of the current default device for the direction, or none when there is no default or its
// ID no longer resolves to a device; comparing these UIDs below marks roles without ever printing
// them.
std::optional<std::string> defaultUID(AudioHardware& hw, Direction direction) {
    auto id = DefaultDevice::id(hw, direction);
    if (!id)
        return std::nullopt;
    auto device = AudioDevice::fromID(hw, *id);
    if (!device)
        return std::nullopt;
    return device->uid;
}

// A rate that is not finite or lies outside the 64-bit integer range has no whole number; it is unreadable
// as far as the text goes.
std::string sampleRate(AudioHardware& hw, AudioObjectID device) {
    double rate = 0;
    std::uint32_t size = sizeof rate;
    // Both the status and the size written are checked, so a call that succeeds but fills fewer
    // bytes than a double still reads "?".
    if (hw.getPropertyData(device, {AudioSelector::nominalSampleRate}, size, &rate) != AudioStatus::ok ||
        size != sizeof rate)
        return "?";
    constexpr double limit = 9223372036854775808.0; // 2^63
    // The range is half-open because -2^63 fits an int64 but 2^63 does not; NaN fails isfinite.
    // The cast truncates toward zero: 48000.0 prints "48000 Hz" and 44100.7 prints "44100 Hz".
    if (!std::isfinite(rate) || rate < -limit || rate >= limit)
        return "?";
    return std::to_string(static_cast<std::int64_t>(rate)) + " Hz";
}

// The usual printed form of a list of strings: ["a", "b \"quoted\""].
std::string printedList(const std::vector<std::string>& items) {
    std::string out = "[";
    for (std::size_t i = 0; i < items.size(); ++i)
        out += (i > 0 ? ", " : "") + quotedLiteral(items[i]);
    return out + "]";
}

} // namespace

std::string Diagnose::transport(std::uint32_t code) {
    switch (code) {
    case AudioTransport::bluetooth:
    case AudioTransport::bluetoothLE:
        return "bluetooth";
    case AudioTransport::builtIn:
        return "built-in";
    case fourCC("grup"):
        return "aggregate";
    default:
        // Any other code prints as its four bytes, high byte first, so a code packed from four
        // characters with the first in the high byte reads back as those characters.
        return {static_cast<char>(code >> 24), static_cast<char>(code >> 16), static_cast<char>(code >> 8),
                static_cast<char>(code)};
    }
}

std::string Diagnose::text(const Sources& machine, AudioProcessMonitor& monitor) {
    auto& hw = machine.audio;
    std::vector<std::string> lines;
    lines.push_back("Tonwell " + infoText(machine.bundle, "CFBundleShortVersionString") + " (" +
                    infoText(machine.bundle, "CFBundleVersion") + ") on macOS " +
                    machine.processInfo.operatingSystemVersionString());

    lines.push_back("\nAudio devices:");
    auto defaultInput = defaultUID(hw, Direction::input);
    auto defaultOutput = defaultUID(hw, Direction::output);
    for (const auto& device : AudioDevice::all(hw)) {
        std::string roles;
        // An absent default compares unequal to every UID, so it marks no device. A device that is
        // both defaults gets "default input, default output", and one with neither ends its line
        // in a space.
        if (defaultInput == device.uid)
            roles = "default input";
        if (defaultOutput == device.uid)
            roles += std::string(roles.empty() ? "" : ", ") + "default output";
        lines.push_back("  " + device.name + "  [" + transport(device.transport) +
                        (device.hasInput ? " in" : "") + (device.hasOutput ? " out" : "") + "] " +
                        sampleRate(hw, device.id) + " " + roles);
    }
    auto microphone = InputPinner::preferredMicrophone(hw, machine.settings);
    lines.push_back("Preferred mic: " + (microphone ? microphone->name : std::string("none")));

    // Refreshed here so that the printed list and the call check below read the same, current
    // snapshot.
    monitor.refresh();
    lines.push_back("\nAudio processes:");
    const auto& processes = monitor.processes();
    for (const auto& process : processes) {
        std::string line = "  pid " + std::to_string(process.pid) + " " +
                           (process.bundleID.empty() ? std::string("?") : process.bundleID);
        // The arrow appears only when the two IDs differ; an empty bundle ID with an empty app ID
        // prints just "?".
        if (process.appID != process.bundleID)
            line += " -> " + process.appID;
        if (process.runningInput)
            line += " INPUT";
        if (process.runningOutput)
            line += " OUTPUT";
        lines.push_back(std::move(line));
    }
    // Uses the list just printed, so the verdict matches the lines above it.
    bool inCall = CallDetector::inCall(processes, machine.settings.meetingApps());
    lines.push_back(std::string("In a call: ") + (inCall ? "true" : "false"));

    std::vector<std::string> batteries;
    // An entry without a name prints "?"; the reader gets the registry and the dispatcher's
    // current date.
    for (const auto& entry : Battery::readRegistry(machine.registry, machine.dispatch.date()))
        batteries.push_back(entry.name.value_or("?") + ": " + entry.levels.summary());
    lines.push_back("\nBattery entries in the I/O Registry: " + printedList(batteries));
    lines.push_back(std::string("Accessibility trusted: ") +
                    (machine.accessibility.isProcessTrusted() ? "true" : "false"));

    std::string text;
    for (const auto& line : lines)
        text += line + "\n";
    return text;
}

} // namespace tw
