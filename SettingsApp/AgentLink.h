#pragma once

#include "Platform/Notifications.h"
#include "Platform/PlistValue.h"
#include "Shared/DeviceSetting.h"

#include <QObject>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tw {

class AudioHardware;
class Cancellable;
class Dispatch;
class Settings;
class TextInputSources;
class UnicodeText;
class WindowServer;
class Workspace;

// What the settings program's windows reach of the Mac and of the agent. The program gives the real
// ones (or clients of the agent's simulated Mac); tests give a simulated Mac's.
struct SettingsFacilities {
    // The shared settings model, over the shared defaults domain.
    Settings& settings;
    // Commands to the agent, its status notifications back.
    DistributedNotificationCenter& distributed;
    // The main queue and its timers.
    Dispatch& dispatch;
    // The audio devices, the defaults and their rates.
    AudioHardware& audio;
    // Installed apps, opening System Settings addresses.
    Workspace& workspace;
    // The keyboard layout that names the keys of a shortcut.
    TextInputSources& textInput;
    // Upper-casing the keys' names.
    UnicodeText& unicode;
    // The program's own notifications (the guide's visibility).
    LocalNotificationCenter& local;
    // The on-screen windows (where System Settings is, for the guide's drag tile).
    WindowServer& windows;
};

// Posts one command to the agent: the command word as the object, with no user info or with "value" (a
// Boolean) or "address" (a string). Never waits for an answer.
void sendCommand(DistributedNotificationCenter& distributed, const std::string& word,
                 PlistDictionary userInfo = {});

// The settings program's view of the agent: the status keys the agent publishes in the shared domain,
// the saved headphones, and the default output and the microphones. Re-read on every status notification
// of the agent and once a second; each value is replaced only when it changed, and `changed()` follows a
// re-read that replaced anything (and every change of `generation`). Creating a link greets the agent.
class AgentLink : public QObject {
    Q_OBJECT
public:
    struct PairedDevice {
        std::string address;
        std::string name;
        bool connected = false;
        bool operator==(const PairedDevice&) const = default;
    };
    struct Output {
        std::string name;
        // Nominal sample rate in Hz; 0 when unreadable.
        double rate = 0;
        bool isBluetooth = false;
        bool operator==(const Output&) const = default;
    };
    struct Microphone {
        std::string uid;
        std::string name;
        bool operator==(const Microphone&) const = default;
    };

    static constexpr double interval = 1.0;
    static constexpr double tolerance = 0.3;

    explicit AgentLink(SettingsFacilities facilities, QObject* parent = nullptr);
    ~AgentLink() override;
    AgentLink(const AgentLink&) = delete;
    AgentLink& operator=(const AgentLink&) = delete;

    const SettingsFacilities& facilities() const { return facilities_; }
    Settings& settings() const { return facilities_.settings; }

    // Published values, as last read.
    const std::string& bluetoothAccess() const { return bluetoothAccess_; }
    const std::vector<PairedDevice>& paired() const { return paired_; }
    // By normalised address.
    const std::map<std::string, std::string>& phases() const { return phases_; }
    // By normalised address: left, right, case, single (negative: absent).
    const std::map<std::string, std::vector<std::int64_t>>& battery() const { return battery_; }
    bool accessibility() const { return accessibility_; }
    const std::string& mediaKeysState() const { return mediaKeysState_; }
    const std::string& pinStatus() const { return pinStatus_; }
    bool inCall() const { return inCall_; }
    bool launchAtLogin() const { return launchAtLogin_; }
    bool loginNeedsApproval() const { return loginNeedsApproval_; }
    const std::vector<DeviceSetting>& devices() const { return devices_; }
    const std::optional<Output>& output() const { return output_; }
    const std::optional<std::string>& builtInMic() const { return builtInMic_; }
    const std::vector<Microphone>& otherMics() const { return otherMics_; }

    // The redraw counter: views add 1 after writing a setting the link does not mirror.
    int generation() const { return generation_; }
    void bumpGeneration();

    // Re-reads everything; emits `changed()` when any value was replaced.
    void reload();

    // The status text shown beside a saved device, from its phase and battery.
    std::string statusLine(const std::string& address) const;
    // Whether an app with this bundle identifier is installed.
    bool isInstalled(const std::string& bundleIdentifier) const;

    // `sendCommand` on this link's bus.
    void sendCommand(const std::string& word, PlistDictionary userInfo = {}) const;

signals:
    void changed();

private:
    std::optional<std::string> batterySummary(const std::string& address) const;

    SettingsFacilities facilities_;
    std::string bluetoothAccess_ = "undetermined";
    std::vector<PairedDevice> paired_;
    std::map<std::string, std::string> phases_;
    std::map<std::string, std::vector<std::int64_t>> battery_;
    bool accessibility_ = false;
    std::string mediaKeysState_ = "off";
    std::string pinStatus_ = "off";
    bool inCall_ = false;
    bool launchAtLogin_ = false;
    bool loginNeedsApproval_ = false;
    std::vector<DeviceSetting> devices_;
    std::optional<Output> output_;
    std::optional<std::string> builtInMic_;
    std::vector<Microphone> otherMics_;
    int generation_ = 0;

    std::shared_ptr<Cancellable> timer_;
    ObserverTokenPtr observer_;
};

} // namespace tw
