#pragma once

#include "App/AgentStatus.h"
#include "App/SettingsLauncher.h"
#include "Core/Audio/OutputRateListener.h"
#include "Core/Footprint.h"
#include "Services/Services.h"
#include "Shared/HotkeyCombo.h"
#include "UI/DeviceStatusItems.h"
#include "UI/StatusMenuController.h"

#include <QCoreApplication>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tw {

// The agent's start-up and the only place where its services are wired to each other: the coalesced
// refresh, the output switcher's connect and reconnect handlers, the battery timer, the hotkeys, the
// reaction to settings changes and the reopen. Main thread only.
class AppDelegate {
public:
    static constexpr double batteryInterval = 300.0;
    static constexpr double batteryTolerance = 60.0;
    static constexpr double batteryAfterConnect = 3.0;
    static constexpr double reconnectPause = 2.0;

    // `machine` and `monitor` must outlive the delegate.
    AppDelegate(const Machine& machine, AudioProcessMonitor& monitor);
    ~AppDelegate();
    AppDelegate(const AppDelegate&) = delete;
    AppDelegate& operator=(const AppDelegate&) = delete;

    Services& services() { return *services_; }
    AgentStatus& status() { return status_; }

    // The start-up sequence, once.
    void applicationDidFinishLaunching();
    // The user opened the running agent again. Always true.
    bool applicationShouldHandleReopen();

    // The saved devices as (address as saved, name), all of them or only the connected ones.
    static std::vector<std::pair<std::string, std::string>> batteryDevices(Services& s, bool connectedOnly);
    // Reads the battery of the connected saved devices (possibly none); the values arrive later.
    static void refreshBattery(Services& s);

    // The coalesced redraw and publish: many calls within one turn of the main loop give one pass.
    void refresh();
    // How many refresh passes have run (for tests of the coalescing).
    int refreshPasses() const { return refreshPasses_; }
    const std::map<std::string, HotkeyCombo>& registeredHotkeys() const { return registeredHotkeys_; }
    // Everything the agent keeps that could grow, by name: its services' maps and lists, the shared
    // instances' waiters, the hotkeys it registered.
    Footprint footprint();

    // The main item and its panel, and the device items; none until launch.
    StatusMenuController* statusMenu() const { return statusMenu_.get(); }
    DeviceStatusItems* deviceItems() const { return deviceItems_.get(); }

    // Starts the settings program, with the welcome guide when `onboarding`.
    void openSettings(bool onboarding);

    // Ends the program; the shell's own quit unless a test replaces it.
    std::function<void()> terminate = [] { QCoreApplication::quit(); };

private:
    void registerHotkeys();
    void settingsChanged(const std::string& object);
    void startBluetooth();
    void connected(const std::string& address, ConnectReason reason);
    void reconnect(const std::string& address, std::function<void(bool)> completion);

    const Machine& machine_;
    AudioProcessMonitor& monitor_;
    std::unique_ptr<Services> services_;
    // After the services, so that they go first.
    std::unique_ptr<StatusMenuController> statusMenu_;
    std::unique_ptr<DeviceStatusItems> deviceItems_;
    // The panel tells which quality the output plays in: a call drops a headset's rate with nothing else
    // changing.
    std::unique_ptr<OutputRateListener> outputRate_;
    AgentStatus status_;
    std::map<std::string, HotkeyCombo> registeredHotkeys_;
    bool refreshPending_ = false;
    int refreshPasses_ = 0;
    std::vector<ObserverTokenPtr> observers_;
    CancellableRef batteryTimer_;
    SettingsLauncher settingsLauncher_{machine_};
    LifetimeToken token_;
};

} // namespace tw
