/*
 * Implements the settings shared by the app and its agent. Every getter reads the Store afresh and
 * falls back to a default on absent or malformed values, and every setter writes and then
 * announces. Announcing posts a local change notification and, outside the agent, a distributed
 * "reload" command. JSON-valued keys go through replaceJson, which moves any unreadable existing
 * value aside before overwriting it. A process-wide instance lives in a static slot that install
 * must fill before shared is called.
 */
#include "Settings.h"

#include "DeviceIcon.h"
#include "Shared.h"

#include <algorithm>
#include <stdexcept>

namespace tw {

namespace {
// A function-local static, so the slot exists on first use whatever the static initialisation
// order.
std::unique_ptr<Settings>& sharedSlot() {
    static std::unique_ptr<Settings> slot;
    return slot;
}

// Readability checks passed to replaceJson; they decode only to learn whether the stored bytes
// would parse.
bool devicesReadable(const PlistData& data) {
    return DeviceSetting::decodeList(data).has_value();
}
bool appVolumesReadable(const PlistData& data) {
    return AppVolumeSetting::decodeMap(data).has_value();
}
} // namespace

Settings::Settings(Store& store, LocalNotificationCenter& local, DistributedNotificationCenter& distributed,
                   const Bundle& bundle, ErrorSink errors)
    : store_(store), local_(local), distributed_(distributed), bundle_(bundle), errors_(std::move(errors)) {}

Settings& Settings::shared() {
    auto& slot = sharedSlot();
    if (!slot)
        throw std::logic_error("Settings::shared() used before Settings::install()");
    return *slot;
}

void Settings::install(std::unique_ptr<Settings> settings) {
    sharedSlot() = std::move(settings);
}

bool Settings::hasShared() {
    return sharedSlot() != nullptr;
}

const std::vector<std::string>& Settings::defaultMeetingApps() {
    static const std::vector<std::string> apps{
        "us.zoom.xos",           "com.microsoft.teams2",      "com.microsoft.teams",
        "com.apple.FaceTime",    "com.tinyspeck.slackmacgap", "com.hnc.Discord",
        "net.whatsapp.WhatsApp", "desktop.WhatsApp",          "com.cisco.webexmeetingsapp",
        "Cisco-Systems.Spark",   "com.skype.skype",
    };
    return apps;
}

bool Settings::isAgent() const {
    return bundle_.identifier() == Shared::agentIdentifier;
}

std::vector<DeviceSetting> Settings::devices() const {
    auto data = store_.data("devices");
    if (!data)
        return {};
    // A list that is stored but fails to decode reads as empty, the same as no list at all;
    // replaceJson keeps such a value aside before any later write.
    return DeviceSetting::decodeList(*data).value_or(std::vector<DeviceSetting>{});
}

void Settings::setDevices(const std::vector<DeviceSetting>& devices) {
    replaceJson("devices", DeviceSetting::encodeList(devices), devicesReadable);
    announce("");
}

std::map<std::string, AppVolumeSetting> Settings::appVolumes() const {
    auto data = store_.data("appVolumes");
    if (!data)
        return {};
    return AppVolumeSetting::decodeMap(*data).value_or(std::map<std::string, AppVolumeSetting>{});
}

void Settings::setAppVolumes(const std::map<std::string, AppVolumeSetting>& volumes) {
    std::map<std::string, AppVolumeSetting> kept;
    for (const auto& [bundleID, setting] : volumes)
        if (setting.muted || !(setting.gain >= AppVolumeSetting::unchangedGain))
            kept.emplace(bundleID, setting);
    replaceJson("appVolumes", AppVolumeSetting::encodeMap(kept), appVolumesReadable);
    announce("appVolumes");
}

CallModeOption Settings::callMode() const {
    // An absent or unrecognised stored string falls back to auto_.
    auto mode = CallModeOption::fromRawValue(store_.string("callMode").value_or(""));
    return mode.value_or(CallModeOption::auto_);
}

void Settings::setCallMode(CallModeOption mode) {
    store_.set("callMode", std::string(mode.rawValue()));
    announce("");
}

IdlePlayAction Settings::idlePlay() const {
    auto action = IdlePlayAction::fromRawValue(store_.string("mediaKeys.idlePlay").value_or(""));
    return action.value_or(IdlePlayAction::ask);
}

void Settings::setIdlePlay(IdlePlayAction action) {
    store_.set("mediaKeys.idlePlay", std::string(action.rawValue()));
    announce("");
}

bool Settings::mediaKeysEnabled() const {
    return boolValue("mediaKeys.enabled", false);
}
void Settings::setMediaKeysEnabled(bool on) {
    setBool("mediaKeys.enabled", on);
}
bool Settings::mediaKeysPaused() const {
    return boolValue("mediaKeys.paused", false);
}
void Settings::setMediaKeysPaused(bool on) {
    setBool("mediaKeys.paused", on);
}
bool Settings::pinInput() const {
    return boolValue("pinInput", true);
}
void Settings::setPinInput(bool on) {
    setBool("pinInput", on);
}

std::optional<std::string> Settings::preferredInputUID() const {
    return store_.string("preferredInputUID");
}

// None removes the key rather than storing an empty string, so preferredInputUID returns none
// again.
void Settings::setPreferredInputUID(const std::optional<std::string>& uid) {
    if (uid)
        store_.set("preferredInputUID", *uid);
    else
        store_.remove("preferredInputUID");
    announce("");
}

std::vector<std::string> Settings::meetingApps() const {
    return store_.stringArray("meetingApps").value_or(defaultMeetingApps());
}

bool Settings::hideMenuIcon() const {
    return store_.boolean("hideMenuIcon");
}
void Settings::setHideMenuIcon(bool on) {
    setBool("hideMenuIcon", on);
}
bool Settings::onboardingDone() const {
    return store_.boolean("onboardingDone");
}
void Settings::setOnboardingDone(bool on) {
    setBool("onboardingDone", on);
}

void Settings::addDevice(const std::string& address, const std::string& name) {
    // Both sides are normalised before comparing, so "AA:BB" matches a stored "aa-bb" and also any
    // entry that was stored unnormalised.
    auto normalized = normalizedAddress(address);
    auto list = devices();
    if (std::any_of(list.begin(), list.end(),
                    [&](const DeviceSetting& d) { return normalizedAddress(d.address) == normalized; }))
        return;
    DeviceSetting device;
    device.address = normalized;
    device.name = name;
    // The icon is guessed from the name only here, on first add; later changes go through
    // setDevices unchanged.
    device.icon = std::string(DeviceIcon::guess(name).rawValue());
    list.push_back(std::move(device));
    setDevices(list);
}

void Settings::removeDevice(const std::string& address) {
    auto normalized = normalizedAddress(address);
    auto list = devices();
    // Removes every matching entry, including duplicates that differ only in case or separator.
    std::erase_if(list, [&](const DeviceSetting& d) { return normalizedAddress(d.address) == normalized; });
    // Written even when nothing matched, so an unreadable stored list is kept aside and replaced
    // by an empty one.
    setDevices(list);
}

bool Settings::boolValue(const std::string& key, bool fallback) const {
    auto value = store_.object(key);
    if (!value)
        return fallback;
    if (auto b = value->asBool())
        return *b;
    if (auto n = value->number()) {
        // Only exactly 0 or 1 counts: a stored 2 or 0.5 gives the fallback.
        if (*n == 0.0 || *n == 1.0)
            return *n == 1.0;
    }
    return fallback;
}

void Settings::setBool(const std::string& key, bool on) {
    store_.set(key, on);
    announce("");
}

void Settings::replaceJson(const std::string& key, const std::optional<PlistData>& data,
                           bool (*readable)(const PlistData&)) {
    // The getter reads unreadable data as empty, so a write would silently destroy what may be the user's
    // saved devices; keep the old value aside first.
    if (auto old = store_.object(key)) {
        auto bytes = old->asData();
        // A value that asData cannot give as bytes is also treated as unreadable and kept aside.
        if (!bytes || !readable(*bytes))
            keepAside(key, *old);
    }
    // With no encoded data the key is removed, so the getter then reads its empty default.
    if (data)
        store_.set(key, *data);
    else
        store_.remove(key);
}

void Settings::keepAside(const std::string& key, const PlistValue& value) {
    // Every unreadable value may be the only copy of a user's saved devices, so none replaces an earlier
    // one: the first goes under "<key>.unreadable", later ones under "<key>.unreadable.2", ".3", and so on.
    // A value kept already is not kept twice.
    const std::string base = key + ".unreadable";
    // There is no upper bound: the loop ends at the first name that is free or that already holds
    // this exact value; with ".unreadable" and ".unreadable.2" taken, a new value goes to
    // ".unreadable.3".
    for (int n = 1;; ++n) {
        const std::string name = n == 1 ? base : base + "." + std::to_string(n);
        auto kept = store_.object(name);
        if (kept && *kept == value)
            return;
        if (!kept) {
            store_.set(name, value);
            // Reported only when something new is stored; a repeat of a value kept already returns
            // silently.
            errors_("settings: kept unreadable " + key + " data as " + name);
            return;
        }
    }
}

void Settings::announce(const std::string& object) {
    local_.post(changed, object);
    // Only the non-agent program posts the distributed reload command, so the agent's own changes
    // never send it.
    if (!isAgent())
        distributed_.post({Shared::commandName, std::string("reload"), {}});
}

} // namespace tw
