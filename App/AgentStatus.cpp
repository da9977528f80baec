/*
 * Publishes the agent's state into the shared settings store and carries out commands from the
 * settings program. publish collects each status value and writes it through put only when it
 * differs from what is stored. It then posts a single status notification if anything changed;
 * publishPaired does the same for the paired-device list, but only once Bluetooth access is
 * allowed. listen stores the services and callbacks and routes the command notification to handle,
 * which acts on the notification's object word and then always runs refresh and publish.
 * setHelperVisible starts a repeating poll that republishes the paired list while the settings
 * program keeps running.
 */
#include "App/AgentStatus.h"

#include "Core/Bluetooth/BluetoothAccess.h"
#include "Core/Log.h"
#include "Core/LoginItem.h"
#include "Services/QuotedLiteral.h"
#include "Services/Services.h"
#include "Shared/DeviceSetting.h"
#include "Shared/Settings.h"
#include "Shared/Shared.h"

#include <cctype>

namespace tw {

namespace {

constexpr const char* accessibilitySettings =
    "x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility";
constexpr const char* bluetoothSettings =
    "x-apple.systempreferences:com.apple.preference.security?Privacy_Bluetooth";
// Prefix of the command word that carries the address inline, as in "toggle:aa:bb:cc:dd:ee:ff",
// unlike the "toggle" word, which takes it from userInfo.
constexpr std::string_view togglePrefix = "toggle:";

// Stores `value` under `key` unless the same value is there; true when it wrote.
bool put(Store& store, const std::string& key, PlistValue value) {
    auto old = store.object(key);
    // An equal stored value means no write and a false result, so publish announces nothing when
    // every key is unchanged.
    if (old && *old == value)
        return false;
    store.set(key, std::move(value));
    return true;
}

void announce(Services& s) {
    // The post has no object and an empty userInfo; it only signals that "agent.*" keys changed,
    // and receivers read the keys themselves.
    s.machine.distributed.post({Shared::statusName, std::nullopt, {}});
}

std::string access(BluetoothAuthorization a) {
    switch (a) {
    case BluetoothAuthorization::allowedAlways:
        return "allowed";
    case BluetoothAuthorization::denied:
    case BluetoothAuthorization::restricted:
        return "denied";
    case BluetoothAuthorization::notDetermined:
        // notDetermined falls through to the fallback below, which also covers any value outside
        // the listed enumerators.
        break;
    }
    return "undetermined";
}

std::string phaseWord(const BluetoothManager::Phase& p) {
    using K = BluetoothManager::Phase::Kind;
    switch (p.kind) {
    case K::disconnected:
        return "disconnected";
    case K::connecting:
        return "connecting";
    case K::connected:
        return "connected";
    case K::disconnecting:
        return "disconnecting";
    case K::failed:
        // A failed phase carries its message after a colon, as in "failed:" followed by the
        // manager's text.
        return "failed:" + p.message;
    }
    // Reached only for a kind outside the listed cases.
    return "disconnected";
}

PlistArray strings(const std::vector<std::string>& list) {
    return PlistArray(list.begin(), list.end());
}

PlistDictionary battery(Services& s) {
    PlistDictionary out;
    auto now = s.machine.dispatch.date();
    const auto& levels = s.battery.levels();
    // Walks the saved devices, not the cache, so levels of unsaved devices are never published;
    // entries are keyed by normalised address and stale readings are skipped against the dispatch
    // clock.
    for (const auto& device : s.machine.settings.devices()) {
        auto key = normalizedAddress(device.address);
        auto it = levels.find(key);
        if (it == levels.end() || !it->second.isFresh(now))
            continue;
        const auto& r = it->second;
        // A missing reading becomes -1, so each array always has four entries in the order left,
        // right, case, single, as in {80, 75, -1, -1}.
        auto v = [](const std::optional<int>& p) { return PlistValue(std::int64_t(p.value_or(-1))); };
        out[key] = PlistArray{v(r.left), v(r.right), v(r.caseLevel), v(r.single)};
    }
    return out;
}

// Six pairs of hexadecimal digits, each after the first led by ":" or "-".
bool wellFormedAddress(const std::string& text) {
    // Seventeen characters are six two-digit pairs plus five separators.
    if (text.size() != 17)
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        // Positions 2, 5, 8, 11 and 14 must be ":" or "-", every other position a hex digit; mixed
        // separators such as "aa:bb-cc:dd-ee:ff" pass.
        if (i % 3 == 2 ? (c != ':' && c != '-') : !std::isxdigit(c))
            return false;
    }
    return true;
}

// A value of the "value" entry: only a Boolean counts; anything else reads false.
bool flag(const DistributedNotification& note) {
    auto it = note.userInfo.find("value");
    if (it == note.userInfo.end())
        return false;
    auto b = it->second.asBool();
    return b && *b;
}

} // namespace

std::string AgentStatus::describe(const InputPinnerStatus& status) {
    return status.word();
}

std::string AgentStatus::describe(const AppVolumeController::Problem& problem) {
    using K = AppVolumeController::Problem::Kind;
    if (problem.kind == K::none)
        return "none";
    if (problem.kind == K::needsPermission)
        return "needsPermission";
    // Passing the message through quotedLiteral keeps quotes or parentheses inside it from
    // breaking the failed(...) form.
    return "failed(" + quotedLiteral(problem.message) + ")";
}

void AgentStatus::publish(Services& s) {
    Store& store = s.machine.settings.store();
    bool changed = false;
    auto set = [&](const char* key, PlistValue value) {
        // put is on the left of ||, so every key is written even after an earlier key already set
        // changed.
        changed = put(store, key, std::move(value)) || changed;
    };

    set("agent.bluetoothAccess", access(s.machine.bluetooth.authorization()));
    set("agent.pinStatus", describe(s.pinner.status()));
    set("agent.inCall", s.pinner.inCall());
    set("agent.mediaKeys", std::string(s.mediaKeys.state().rawValue()));
    set("agent.mediaKeysTarget", s.mediaKeys.currentTarget().value_or(""));
    set("agent.accessibility", s.machine.accessibility.isProcessTrusted());
    set("agent.launchAtLogin", LoginItem::isEnabled(s.machine.loginItem));
    set("agent.launchAtLoginNeedsApproval", LoginItem::needsApproval(s.machine.loginItem));
    set("agent.volumeApps", strings(s.volume.apps()));
    // Maps each active tap's id to its kind, stored as one dictionary value.
    PlistDictionary taps;
    for (const auto& [id, kind] : s.volume.activeTaps())
        taps[id] = kind;
    set("agent.taps", std::move(taps));
    set("agent.volumeProblem", describe(s.volume.problem()));
    PlistDictionary phases;
    for (const auto& [address, phase] : s.bluetooth.phase())
        phases[address] = phaseWord(phase);
    set("agent.bluetooth", std::move(phases));
    set("agent.battery", battery(s));

    // One announcement per call, however many keys changed.
    if (changed)
        announce(s);
}

// GCC 12 takes the variant inside a moved dictionary for uninitialised here; it is not.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
void AgentStatus::publishPaired(Services& s) {
    // Until access is allowed nothing is written, and the previously stored list stays as it was.
    if (s.machine.bluetooth.authorization() != BluetoothAuthorization::allowedAlways)
        return;
    PlistArray paired;
    for (const auto& p : s.bluetooth.pairedAudioDevices()) {
        PlistDictionary entry;
        entry["address"] = p.address;
        entry["name"] = p.name;
        entry["connected"] = p.isConnected;
        paired.push_back(std::move(entry));
    }
    // The whole list is compared as one value, so a change in any entry rewrites all of them.
    if (put(s.machine.settings.store(), "agent.paired", std::move(paired)))
        announce(s);
}
#pragma GCC diagnostic pop

void AgentStatus::listen(Services& s, Work startBluetooth, std::function<void(bool)> openSettings,
                         Work refresh) {
    // s_ is dereferenced by handle, knownAddress and the poll, so listen must run before any of
    // them.
    s_ = &s;
    startBluetooth_ = std::move(startBluetooth);
    openSettings_ = std::move(openSettings);
    refresh_ = std::move(refresh);
    // The observation token is held in observer_; the handler captures this.
    observer_ = s.machine.distributed.observe(Shared::commandName,
                                              [this](const DistributedNotification& note) { handle(note); });
}

std::optional<std::string> AgentStatus::knownAddress(const std::string& text) const {
    // Malformed text is rejected before normalising, so only the six-pair form can match.
    if (!wellFormedAddress(text))
        return std::nullopt;
    auto key = normalizedAddress(text);
    // Saved addresses are normalised before comparing; paired addresses are compared to the key as
    // they are.
    for (const auto& d : s_->machine.settings.devices())
        if (normalizedAddress(d.address) == key)
            return key;
    for (const auto& p : s_->bluetooth.pairedAudioDevices())
        if (p.address == key)
            return key;
    return std::nullopt;
}

void AgentStatus::handle(const DistributedNotification& note) {
    Services& s = *s_;
    const std::string word = note.object.value_or("");
    // Waits on Bluetooth access under `key`, then checks the lifetime token, starts Bluetooth and
    // runs `then`. The "toggle <address>" key is also used by the hotkeys, so one toggle per
    // headphone waits.
    auto whenAllowed = [this](std::string key, Work then) {
        BluetoothAccess::shared().whenAllowed(std::move(key),
                                              [alive = token_.weak(), this, then = std::move(then)] {
                                                  if (!LifetimeToken::alive(alive))
                                                      return;
                                                  if (startBluetooth_)
                                                      startBluetooth_();
                                                  then();
                                              });
    };

    if (!note.object) {
        // No command word: only the common ending.
    } else if (word == "reload") {
        s.machine.local.post(Settings::changed, "reload");
        s.volume.retry();
    } else if (word == "tryAgain") {
        s.pinner.startOver();
    } else if (word == "allowHeadphoneMic") {
        s.pinner.startOver(InputPinner::Override::allowHeadphoneMic);
    } else if (word == "backToMusicQuality") {
        s.pinner.startOver(InputPinner::Override::none);
    } else if (word == "requestAccessibility") {
        s.machine.accessibility.isProcessTrustedWithPrompt();
        s.machine.workspace.openURL(accessibilitySettings);
    } else if (word == "requestBluetooth") {
        if (BluetoothAccess::shared().isDenied())
            s.machine.workspace.openURL(bluetoothSettings);
        // Captures `s` by reference, so the services must outlive any waiting request.
        whenAllowed("requestBluetooth", [&s] {
            publishPaired(s);
            publish(s);
        });
    } else if (word == "listPaired") {
        publishPaired(s);
    } else if (word == "toggle") {
        auto it = note.userInfo.find("address");
        // A missing or non-string "address" entry is ignored without a log line.
        auto text = it == note.userInfo.end() ? nullptr : it->second.asString();
        if (text) {
            if (auto address = knownAddress(*text))
                whenAllowed("toggle " + *address, [&s, address = *address] { s.bluetooth.toggle(address); });
            else
                Log::info("command: toggle of an unknown or malformed address ignored");
        }
    } else if (word == "setLaunchAtLogin") {
        // A missing or non-Boolean "value" turns the login item off.
        LoginItem::set(s.machine.loginItem, flag(note));
    } else if (word == "onboardingVisible") {
        // Which window of the settings program came or went, and when, is worth knowing in a report.
        Log::info(std::string("command: onboardingVisible ") + (flag(note) ? "true" : "false"));
        setHelperVisible(flag(note));
    } else if (word == "openSettings") {
        if (openSettings_)
            openSettings_(false);
    } else if (word == "openGuide") {
        if (openSettings_)
            openSettings_(true);
    } else if (word.starts_with(togglePrefix)) {
        // The prefixed form toggles at once, without waiting for Bluetooth access and without
        // starting Bluetooth, unlike the "toggle" word.
        if (auto address = knownAddress(word.substr(togglePrefix.size())))
            s.bluetooth.toggle(*address);
        else
            Log::info("command: toggle of an unknown or malformed address ignored");
    }

    // Every notification, including one with no word or an unknown word, ends here with a refresh
    // and a publish.
    if (refresh_)
        refresh_();
    publish(s);
}

void AgentStatus::setHelperVisible(bool visible) {
    helperVisible_ = visible;
    // Any running poll is cancelled first, so at most one exists; reporting visible twice restarts
    // it.
    if (pairedPoll_) {
        pairedPoll_->cancel();
        pairedPoll_.reset();
    }
    if (!visible)
        return;
    // Published once immediately, then every pairedPollInterval seconds (3.0).
    publishPaired(*s_);
    pairedPoll_ = s_->machine.dispatch.every(pairedPollInterval, 0, [this, alive = token_.weak()] {
        if (!LifetimeToken::alive(alive))
            return;
        // While a copy of the settings program runs, keep publishing; once none runs, the poll
        // stops itself and clears helperVisible_ as if a hidden window had been reported.
        if (!s_->machine.workspace.runningApplications(settingsProgramIdentifier).empty()) {
            publishPaired(*s_);
            return;
        }
        if (pairedPoll_)
            pairedPoll_->cancel();
        pairedPoll_.reset();
        helperVisible_ = false;
    });
}

} // namespace tw
