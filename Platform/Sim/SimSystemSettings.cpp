/*
 * Holds the state of the settings app and derives each pane's list afresh from the World on every
 * read, so rows always reflect current Bluetooth, login-item and trust state. Opening an address
 * launches the app if needed and schedules the pane to show after `paneDelay`; user actions
 * (switches, drops, frame changes, close) check that the window shows the right pane and then
 * write through to World facilities. Every change goes through `changed`, which marks a trusted
 * agent as listed, republishes the front window to the window server and then tells observers.
 */
#include "SimSystemSettings.h"

#include "Platform/Sim/World.h"
#include "Platform/WindowServer.h"

#include <algorithm>
#include <cmath>

namespace tw::sim {

namespace {

// The text after the scheme: the pane's identifier and, after "?", the anchor inside it.
struct Address {
    std::string pane;
    std::string anchor;
};

// Example: "x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility" gives
// pane "com.apple.preference.security" and anchor "Privacy_Accessibility"; only the first "?"
// splits.
std::optional<Address> split(const std::string& url) {
    const std::string scheme = SimSystemSettings::scheme;
    if (url.compare(0, scheme.size(), scheme) != 0)
        return std::nullopt;
    auto rest = url.substr(scheme.size());
    auto question = rest.find('?');
    if (question == std::string::npos)
        return Address{rest, {}};
    return Address{rest.substr(0, question), rest.substr(question + 1)};
}

// A path as written, without "." or ".." parts and without a trailing separator.
std::string normalized(const std::filesystem::path& path) {
    // Example: "/a/./b/../c/" becomes "/a/c/", then "/a/c"; "/" stays because a single character
    // is never stripped.
    auto text = path.lexically_normal().string();
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

} // namespace

std::string SimSystemSettings::rawValue(Pane pane) {
    switch (pane) {
    case Pane::general:
        return "general";
    case Pane::bluetooth:
        return "bluetooth";
    case Pane::loginItems:
        return "loginItems";
    case Pane::privacyBluetooth:
        return "privacyBluetooth";
    case Pane::privacyAccessibility:
        return "privacyAccessibility";
    }
    // Reached only for a value outside the enumerators.
    return "general";
}

std::optional<SimSystemSettings::Pane> SimSystemSettings::paneFor(const std::string& url) {
    auto address = split(url);
    if (!address)
        return std::nullopt;
    if (address->pane == "com.apple.BluetoothSettings")
        return Pane::bluetooth;
    if (address->pane == "com.apple.LoginItems-Settings.extension")
        return Pane::loginItems;
    if (address->pane == "com.apple.preference.security") {
        if (address->anchor == "Privacy_Accessibility")
            return Pane::privacyAccessibility;
        if (address->anchor == "Privacy_Bluetooth")
            return Pane::privacyBluetooth;
    }
    // The security pane with an unknown or empty anchor also lands here.
    return Pane::general;
}

std::optional<SimSystemSettings::Pane> SimSystemSettings::switchPane(const std::string& name) {
    static const std::map<std::string, Pane> panes{{"accessibility", Pane::privacyAccessibility},
                                                   {"bluetoothPermission", Pane::privacyBluetooth},
                                                   {"loginItem", Pane::loginItems},
                                                   {"bluetooth", Pane::bluetooth}};
    auto it = panes.find(name);
    if (it == panes.end())
        return std::nullopt;
    return it->second;
}

SimSystemSettings::SimSystemSettings(World& world) : world_(world) {}

// Delayed pane showings must not run against a destroyed object; the lifetime token checked in
// each callback guards the same case.
SimSystemSettings::~SimSystemSettings() {
    for (auto& work : pending_)
        work->cancel();
}

std::optional<ProcessID> SimSystemSettings::pid() const {
    return world_.pid(bundleIdentifier);
}

std::vector<SimSystemSettings::Entry> SimSystemSettings::entries(Pane pane) const {
    std::vector<Entry> rows;
    // Agent rows carry its identifier and name and are marked isAgent; `enabled` false is how a
    // policy-held switch shows.
    auto agent = [](bool on, bool enabled = true) {
        return Entry{agentBundleIdentifier, agentName, on, enabled, {}, true};
    };
    switch (pane) {
    case Pane::general:
        break;
    case Pane::bluetooth: {
        rows.push_back({"bluetooth", "Bluetooth", world_.bluetooth.powered(), true, {}, false});
        // A failed read of paired devices lists none; devices without an address are skipped, a
        // missing name shows the address, and a nullopt switch leaves the row unflippable.
        auto paired = world_.bluetooth.pairedDevices().value_or(std::vector<BluetoothDeviceRef>{});
        for (const auto& device : paired) {
            auto address = device->addressString();
            if (!address)
                continue;
            rows.push_back({*address, device->name().value_or(*address), std::nullopt, true,
                            device->isConnected() ? "Connected" : "Not Connected", false});
        }
        break;
    }
    case Pane::loginItems: {
        auto status = world_.loginItem.status();
        // Listed when enabled or awaiting approval; switched on only when enabled.
        if (status == LoginItemStatus::enabled || status == LoginItemStatus::requiresApproval)
            rows.push_back(agent(status == LoginItemStatus::enabled));
        break;
    }
    case Pane::privacyBluetooth: {
        // An app is listed once it has asked; a policy's refusal cannot be switched.
        auto authorization = world_.bluetooth.authorization();
        // Restricted gives a row whose switch is on false and disabled, so `setSwitch` refuses it.
        if (authorization != BluetoothAuthorization::notDetermined)
            rows.push_back(agent(authorization == BluetoothAuthorization::allowedAlways,
                                 authorization != BluetoothAuthorization::restricted));
        break;
    }
    case Pane::privacyAccessibility: {
        // Other apps first, then the agent, then a stable sort by name keeps insertion order among
        // equal names.
        rows = otherAccessibility_;
        const bool trusted = world_.accessibility.trusted();
        if (agentListed_ || trusted)
            rows.push_back(agent(trusted));
        std::stable_sort(rows.begin(), rows.end(),
                         [](const Entry& a, const Entry& b) { return a.name < b.name; });
        break;
    }
    }
    return rows;
}

void SimSystemSettings::open(const std::string& url) {
    auto pane = paneFor(url);
    if (!pane)
        return;
    // A running app is activated rather than launched again; its pid is captured to detect a
    // relaunch later.
    auto running = pid();
    if (!running)
        running = world_.launchApp(bundleIdentifier);
    // The app is up at once; its window shows the pane a moment later, if the app still runs then.
    pending_.push_back(world_.dispatch.after(paneDelay, [this, weak = token_.weak(), pane, running] {
        // Skipped if this object is gone or the app quit or was replaced by another process in the
        // meantime.
        if (!LifetimeToken::alive(weak) || pid() != running)
            return;
        pane_ = *pane;
        onScreen_ = true;
        // Counted on every showing, even when the pane was already up.
        ++activations_;
        changed();
    }));
}

bool SimSystemSettings::setSwitch(Pane pane, const std::string& id, bool on) {
    if (!onScreen() || pane_ != pane)
        return false;
    // Uses the same derived rows the user sees, so any row not listed is refused.
    auto rows = entries(pane);
    auto row = std::find_if(rows.begin(), rows.end(), [&](const Entry& e) { return e.id == id; });
    // A nullopt switch (a paired device) or a disabled one cannot be flipped.
    if (row == rows.end() || !row->on || !row->enabled)
        return false;
    // Already in the asked state: success without any change or notification.
    if (*row->on == on)
        return true;
    switch (pane) {
    case Pane::general:
        return false;
    case Pane::bluetooth:
        world_.bluetooth.setPowered(on);
        break;
    case Pane::loginItems:
        if (on)
            world_.loginItem.approve();
        else
            world_.loginItem.disallow();
        break;
    case Pane::privacyBluetooth:
        world_.bluetooth.setAuthorization(on ? BluetoothAuthorization::allowedAlways
                                             : BluetoothAuthorization::denied);
        break;
    case Pane::privacyAccessibility:
        // The agent's row writes the World's trust; other apps' rows only change the stored list.
        if (row->isAgent) {
            world_.accessibility.setTrusted(on);
        } else {
            for (auto& other : otherAccessibility_)
                if (other.id == id)
                    other.on = on;
        }
        break;
    }
    changed();
    return true;
}

bool SimSystemSettings::isAgentBundle(const std::filesystem::path& path) const {
    // An empty path never matches, even if the agent bundle path is empty too.
    return !path.empty() && normalized(path) == normalized(agentBundle_);
}

bool SimSystemSettings::drop(const std::filesystem::path& path) {
    // Refused unless the Accessibility pane shows and the path is the agent's bundle after
    // normalizing.
    if (!onScreen() || pane_ != Pane::privacyAccessibility || !isAgentBundle(path))
        return false;
    // An app already in the list keeps its switch.
    if (!agentListed_) {
        agentListed_ = true;
        changed();
    }
    return true;
}

bool SimSystemSettings::setFrame(Frame frame) {
    // Example: width 0.5 fails `minSide`, x 200000 fails `maxCoordinate`, NaN fails isfinite.
    auto within = [](double v) { return std::isfinite(v) && std::abs(v) <= maxCoordinate; };
    if (!within(frame.x) || !within(frame.y) || !within(frame.width) || !within(frame.height) ||
        frame.width < minSide || frame.height < minSide || !onScreen())
        return false;
    // An identical frame succeeds without notifying.
    if (frame == frame_)
        return true;
    frame_ = frame;
    changed();
    return true;
}

void SimSystemSettings::close() {
    // With no app running there is no window to close.
    if (!pid())
        return;
    // Cleared before quitting so the notification below reports the window gone.
    onScreen_ = false;
    world_.quitApp(bundleIdentifier);
    changed();
}

void SimSystemSettings::agentPrompted() {
    // Already listed: no change and no notification.
    if (agentListed_)
        return;
    agentListed_ = true;
    changed();
}

void SimSystemSettings::listForAccessibility(Entry entry) {
    // Forced to non-agent so flipping its switch never touches the agent's trust; a missing switch
    // becomes off.
    entry.isAgent = false;
    if (!entry.on)
        entry.on = false;
    otherAccessibility_.push_back(std::move(entry));
    changed();
}

void SimSystemSettings::appQuit() {
    // Another app quit while this one still runs: nothing changes.
    if (pid())
        return;
    onScreen_ = false;
    changed();
}

SimSystemSettings::ObserverID SimSystemSettings::observe(std::function<void()> observer) {
    // Identifiers start at 1 and only grow, so a removed one is never reused.
    auto id = nextObserver_++;
    observers_[id] = std::move(observer);
    return id;
}

void SimSystemSettings::unobserve(ObserverID id) {
    observers_.erase(id);
}

void SimSystemSettings::changed() {
    // A trusted app is in the list, and stays there, switched off, when its trust is taken away.
    if (world_.accessibility.trusted())
        agentListed_ = true;
    // The window list is updated before observers run, so they read the new state.
    publishWindow();
    std::vector<ObserverID> ids;
    // Identifiers are snapshotted so observers added during this pass are not called until the
    // next change.
    for (const auto& [id, observer] : observers_)
        ids.push_back(id);
    // An observer may remove itself or another while being told.
    for (auto id : ids)
        if (auto it = observers_.find(id); it != observers_.end()) {
            // Copied so an observer that unobserves itself is not destroyed while running.
            auto observer = it->second;
            observer();
        }
}

void SimSystemSettings::publishWindow() {
    auto running = pid();
    // Off screen or not running: the window server lists no front window.
    if (!onScreen_ || !running) {
        world_.windows.setFrontWindow(std::nullopt);
        return;
    }
    world_.windows.setFrontWindow(PlistDictionary{
        {WindowServer::layerKey, std::int64_t(0)},
        {WindowServer::ownerPIDKey, std::int64_t(*running)},
        {WindowServer::boundsKey,
         PlistDictionary{
             {"X", frame_.x}, {"Y", frame_.y}, {"Width", frame_.width}, {"Height", frame_.height}}}});
}

} // namespace tw::sim
