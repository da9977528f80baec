#pragma once

#include "AppVolumeSetting.h"
#include "CallModeOption.h"
#include "DeviceSetting.h"
#include "IdlePlayAction.h"
#include "Platform/Bundle.h"
#include "Platform/ErrorSink.h"
#include "Platform/Notifications.h"
#include "Platform/Store.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tw {

// The settings of both programs. Every property reads the shared store on each get and writes it on each
// set (no cache, so the other program's writes are seen at once), and every setter announces the change.
class Settings {
public:
    // Local notification posted after every change; its object is "appVolumes" after a change of the
    // per-app volumes, otherwise empty.
    static constexpr const char* changed = "Tonwell.settingsChanged";

    Settings(Store& store, LocalNotificationCenter& local, DistributedNotificationCenter& distributed,
             const Bundle& bundle, ErrorSink errors = {});
    Settings(const Settings&) = delete;
    Settings& operator=(const Settings&) = delete;

    // The one instance of the program. Using it before `install` is a programming error (throws).
    static Settings& shared();
    // Installs (or replaces) the shared instance; null removes it.
    static void install(std::unique_ptr<Settings> settings);
    static bool hasShared();

    // The built-in meeting apps, used while no list of strings is stored under "meetingApps".
    static const std::vector<std::string>& defaultMeetingApps();

    Store& store() const { return store_; }
    // True exactly when the bundle's identifier is the agent's.
    bool isAgent() const;

    std::vector<DeviceSetting> devices() const;
    void setDevices(const std::vector<DeviceSetting>& devices);
    std::map<std::string, AppVolumeSetting> appVolumes() const;
    void setAppVolumes(const std::map<std::string, AppVolumeSetting>& volumes);
    CallModeOption callMode() const;
    void setCallMode(CallModeOption mode);
    IdlePlayAction idlePlay() const;
    void setIdlePlay(IdlePlayAction action);
    bool mediaKeysEnabled() const;
    void setMediaKeysEnabled(bool on);
    bool mediaKeysPaused() const;
    void setMediaKeysPaused(bool on);
    bool pinInput() const;
    void setPinInput(bool on);
    // None means the Mac's built-in microphone.
    std::optional<std::string> preferredInputUID() const;
    void setPreferredInputUID(const std::optional<std::string>& uid);
    std::vector<std::string> meetingApps() const;
    bool hideMenuIcon() const;
    void setHideMenuIcon(bool on);
    bool onboardingDone() const;
    void setOnboardingDone(bool on);

    // Saves a new device under its normalised address; does nothing (no write, no announcement) when a
    // device with that address is saved already.
    void addDevice(const std::string& address, const std::string& name);
    // Drops every device with this address; writes and announces even when none was saved.
    void removeDevice(const std::string& address);

private:
    // A stored Boolean, or a stored number 0 or 1; anything else gives `fallback`.
    bool boolValue(const std::string& key, bool fallback) const;
    void setBool(const std::string& key, bool on);
    // Stores `data` under `key`, or removes the key when there is none; unreadable data already there is
    // kept aside first.
    void replaceJson(const std::string& key, const std::optional<PlistData>& data,
                     bool (*readable)(const PlistData&));
    // Keeps `value` under the first free "<key>.unreadable", "<key>.unreadable.2", … name.
    void keepAside(const std::string& key, const PlistValue& value);
    void announce(const std::string& object);

    Store& store_;
    LocalNotificationCenter& local_;
    DistributedNotificationCenter& distributed_;
    const Bundle& bundle_;
    // Receives one line when unreadable stored data is kept aside.
    ErrorSink errors_;
};

} // namespace tw
