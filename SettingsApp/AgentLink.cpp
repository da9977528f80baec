/*
 * Mirrors the agent's published state and the Mac's audio devices into fields for the settings
 * windows, and posts commands back to the agent. `reload()` is the one way in: it synchronises the
 * shared store and re-reads each status key through tolerant readers that fall back to defaults or
 * to empty collections on a malformed value. It then reads the default output and the input
 * devices, and emits `changed()` once when any field was replaced. The constructor wires
 * `reload()` to the agent's status notification and to a repeating timer, does a first read, then
 * greets the agent; the destructor stops both callbacks.
 */
#include "AgentLink.h"

#include "Core/Audio/AudioDevice.h"
#include "Core/Audio/DefaultDevice.h"
#include "Platform/AudioHardware.h"
#include "Platform/Dispatch.h"
#include "Platform/Store.h"
#include "Platform/Workspace.h"
#include "Shared/Settings.h"
#include "Shared/Shared.h"

#include <algorithm>

namespace tw {

namespace {

// U+00A0 and U+00B7.
constexpr const char* noBreakSpace = "\u00a0";
constexpr const char* dotSeparator = " \u00b7 ";

std::string stringOr(const Store& store, const std::string& key, const char* fallback) {
    return store.string(key).value_or(fallback);
}

// Every element a dictionary, else nothing at all; of those, the ones with a string address and name.
std::vector<AgentLink::PairedDevice> readPaired(const Store& store) {
    auto value = store.object("agent.paired");
    const PlistArray* array = value ? value->asArray() : nullptr;
    if (!array)
        return {};
    std::vector<AgentLink::PairedDevice> out;
    for (const auto& element : *array) {
        const PlistDictionary* entry = element.asDictionary();
        if (!entry)
            return {};
        auto field = [entry](const char* key) -> const PlistValue* {
            auto it = entry->find(key);
            return it == entry->end() ? nullptr : &it->second;
        };
        const PlistValue* address = field("address");
        const PlistValue* name = field("name");
        // An entry lacking a string address or name is skipped, not fatal; `connected` counts only
        // a Boolean true, so a missing or non-Boolean value reads as not connected.
        if (!address || !address->asString() || !name || !name->asString())
            continue;
        const PlistValue* connected = field("connected");
        out.push_back({*address->asString(), *name->asString(),
                       connected && connected->asBool() && *connected->asBool()});
    }
    return out;
}

// Every value a string, else empty.
std::map<std::string, std::string> readPhases(const Store& store) {
    auto value = store.object("agent.bluetooth");
    const PlistDictionary* dictionary = value ? value->asDictionary() : nullptr;
    if (!dictionary)
        return {};
    std::map<std::string, std::string> out;
    for (const auto& [key, phase] : *dictionary) {
        if (!phase.asString())
            return {};
        out[key] = *phase.asString();
    }
    return out;
}

// Every value a list of integers, else empty.
std::map<std::string, std::vector<std::int64_t>> readBattery(const Store& store) {
    auto value = store.object("agent.battery");
    const PlistDictionary* dictionary = value ? value->asDictionary() : nullptr;
    if (!dictionary)
        return {};
    std::map<std::string, std::vector<std::int64_t>> out;
    for (const auto& [key, levels] : *dictionary) {
        const PlistArray* array = levels.asArray();
        if (!array)
            return {};
        std::vector<std::int64_t> numbers;
        for (const auto& level : *array) {
            if (!level.asInteger())
                return {};
            numbers.push_back(*level.asInteger());
        }
        out[key] = std::move(numbers);
    }
    return out;
}

// No default output, or one `AudioDevice` cannot describe, gives nullopt; an unreadable rate does
// not, it only becomes 0.
std::optional<AgentLink::Output> readOutput(AudioHardware& hw) {
    auto id = DefaultDevice::id(hw, Direction::output);
    if (!id)
        return std::nullopt;
    auto device = AudioDevice::fromID(hw, *id);
    if (!device)
        return std::nullopt;
    double rate = 0;
    std::uint32_t size = sizeof rate;
    AudioPropertyAddress address{AudioSelector::nominalSampleRate, AudioScope::global,
                                 kAudioObjectPropertyElementMain};
    // A short read is treated like a failure, so `rate` is either the full double or 0.
    if (hw.getPropertyData(*id, address, size, &rate) != AudioStatus::ok || size != sizeof rate)
        rate = 0;
    return AgentLink::Output{device->name, rate, device->isBluetooth()};
}

// Writes only on a real change, so `reload()` can tell whether anything moved; with `operator==`
// defaulted on the structs, a change in any member counts.
template <typename T> bool assign(T& field, T value) {
    if (field == value)
        return false;
    field = std::move(value);
    return true;
}

} // namespace

void sendCommand(DistributedNotificationCenter& distributed, const std::string& word,
                 PlistDictionary userInfo) {
    // The command word travels as the notification's object under `Shared::commandName`, with
    // `userInfo` moved in unchanged.
    distributed.post({Shared::commandName, word, std::move(userInfo)});
}

AgentLink::AgentLink(SettingsFacilities facilities, QObject* parent)
    : QObject(parent), facilities_(facilities) {
    // The observer and the timer are released with the link, so neither outlives it.
    observer_ = facilities_.distributed.observe(Shared::statusName,
                                                [this](const DistributedNotification&) { reload(); });
    timer_ = facilities_.dispatch.every(interval, tolerance, [this] { reload(); });
    // Read once before greeting the agent, so the fields hold the store's current values from the
    // start.
    reload();
    sendCommand("onboardingVisible", {{"value", true}});
    sendCommand("publish");
}

AgentLink::~AgentLink() {
    // Cancels the timer and drops the observer first, so neither can call `reload()` on a link
    // being destroyed.
    if (timer_)
        timer_->cancel();
    observer_.reset();
}

void AgentLink::bumpGeneration() {
    ++generation_;
    emit changed();
}

void AgentLink::reload() {
    Store& store = facilities_.settings.store();
    // Picks up what the agent wrote since the last read.
    store.synchronize();

    // `|=` on bools, not `||`, so every reader runs and every field is updated even after an
    // earlier change.
    bool any = false;
    any |= assign(bluetoothAccess_, stringOr(store, "agent.bluetoothAccess", "undetermined"));
    any |= assign(paired_, readPaired(store));
    any |= assign(phases_, readPhases(store));
    any |= assign(battery_, readBattery(store));
    any |= assign(accessibility_, store.boolean("agent.accessibility"));
    any |= assign(mediaKeysState_, stringOr(store, "agent.mediaKeys", "off"));
    any |= assign(pinStatus_, stringOr(store, "agent.pinStatus", "off"));
    any |= assign(inCall_, store.boolean("agent.inCall"));
    any |= assign(launchAtLogin_, store.boolean("agent.launchAtLogin"));
    any |= assign(loginNeedsApproval_, store.boolean("agent.launchAtLoginNeedsApproval"));
    any |= assign(devices_, facilities_.settings.devices());

    AudioHardware& hw = facilities_.audio;
    any |= assign(output_, readOutput(hw));
    auto devices = AudioDevice::all(hw);
    std::optional<std::string> builtIn;
    std::vector<Microphone> others;
    // Of the input devices, the first built-in one supplies the built-in name; Bluetooth and
    // aggregate inputs are left out, and every other one joins `others` in the order
    // `AudioDevice::all` returns them.
    for (const auto& device : devices) {
        if (!device.hasInput)
            continue;
        if (device.transport == AudioTransport::builtIn) {
            if (!builtIn)
                builtIn = device.name;
        } else if (!device.isBluetooth() && device.transport != AudioTransport::aggregate) {
            others.push_back({device.uid, device.name});
        }
    }
    any |= assign(builtInMic_, builtIn);
    // A microphone that only changed its name keeps the list, so a rename alone redraws nothing.
    auto uids = [](const std::vector<Microphone>& mics) {
        std::vector<std::string> out;
        for (const auto& m : mics)
            out.push_back(m.uid);
        return out;
    };
    if (uids(others) != uids(otherMics_)) {
        otherMics_ = std::move(others);
        any = true;
    }
    if (any)
        emit changed();
}

// Needs exactly four levels (left, right, case, single); the three named ones are shown when
// non-negative, the single level only when none of them is. For {80, 75, -1, -1} the text is "L 80
// %" and "R 75 %" joined by the dot separator, with no-break spaces; {-1, -1, -1, 60} gives "60
// %"; all negative gives nullopt.
std::optional<std::string> AgentLink::batterySummary(const std::string& address) const {
    auto it = battery_.find(normalizedAddress(address));
    if (it == battery_.end() || it->second.size() != 4)
        return std::nullopt;
    const auto& levels = it->second;
    auto percent = [](std::int64_t value) { return std::to_string(value) + noBreakSpace + "%"; };
    std::vector<std::string> parts;
    const char* names[] = {"L", "R", "Case"};
    for (int i = 0; i < 3; ++i)
        if (levels[i] >= 0)
            parts.push_back(std::string(names[i]) + noBreakSpace + percent(levels[i]));
    if (parts.empty() && levels[3] >= 0)
        parts.push_back(percent(levels[3]));
    if (parts.empty())
        return std::nullopt;
    std::string text = parts[0];
    for (std::size_t i = 1; i < parts.size(); ++i)
        text += dotSeparator + parts[i];
    return text;
}

std::string AgentLink::statusLine(const std::string& address) const {
    auto it = phases_.find(normalizedAddress(address));
    // An address with no published phase reads as disconnected and so shows "Not connected".
    std::string phase = it == phases_.end() ? "disconnected" : it->second;
    if (phase == "connected") {
        if (auto summary = batterySummary(address))
            return "Connected" + std::string(dotSeparator) + *summary;
        return "Connected";
    }
    if (phase == "connecting")
        return "Connecting\u2026";
    if (phase == "disconnecting")
        return "Disconnecting\u2026";
    // The text after the 7-character prefix is the message: "failed:Timed out" shows "Timed out".
    if (phase.starts_with("failed:"))
        return phase.substr(7);
    return "Not connected";
}

bool AgentLink::isInstalled(const std::string& bundleIdentifier) const {
    return facilities_.workspace.urlForApplication(bundleIdentifier).has_value();
}

void AgentLink::sendCommand(const std::string& word, PlistDictionary userInfo) const {
    tw::sendCommand(facilities_.distributed, word, std::move(userInfo));
}

} // namespace tw
