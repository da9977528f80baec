/*
 * Builds the agent's services and, at launch, connects their change, connect and disconnect
 * callbacks to one another. Most change callbacks go to refresh, which coalesces requests into one
 * asynchronous pass that redraws the status and device items and publishes the agent status.
 * Bluetooth work waits on BluetoothAccess under shared keys and runs only while the delegate's
 * lifetime token is alive. Settings changes start or refresh Bluetooth, re-register hotkeys and
 * update the menu icon's visibility. A repeating timer and each connect trigger battery reads for
 * connected saved devices.
 */
#include "App/AppDelegate.h"

#include "App/MoveToApplications.h"
#include "App/SettingsLauncher.h"
#include "Core/Audio/AudioProcessMonitor.h"
#include "Core/Bluetooth/BluetoothAccess.h"
#include "Core/Hotkeys.h"
#include "Core/Log.h"
#include "Shared/DeviceSetting.h"
#include "Shared/Settings.h"
#include "Shared/Shared.h"
#include "Verdel/VDKitFonts.h"

#include <cstdlib>

namespace tw {

// Only the services are built here; menus, handlers, timers and observers are created in
// applicationDidFinishLaunching.
AppDelegate::AppDelegate(const Machine& machine, AudioProcessMonitor& monitor)
    : machine_(machine), monitor_(monitor), services_(std::make_unique<Services>(machine, monitor)) {}

AppDelegate::~AppDelegate() {
    // Cancelling stops further battery passes once the delegate is gone.
    if (batteryTimer_)
        batteryTimer_->cancel();
}

std::vector<std::pair<std::string, std::string>> AppDelegate::batteryDevices(Services& s,
                                                                             bool connectedOnly) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& d : s.machine.settings.devices()) {
        if (connectedOnly) {
            // The phase is looked up by normalised address, but the address is returned in its
            // saved form.
            auto phase = s.bluetooth.phase(normalizedAddress(d.address));
            if (!phase || phase->kind != BluetoothManager::Phase::Kind::connected)
                continue;
        }
        out.emplace_back(d.address, d.name);
    }
    return out;
}

void AppDelegate::refreshBattery(Services& s) {
    std::vector<BatteryCache::Device> devices;
    // Only connected saved devices are read.
    for (auto& [address, name] : batteryDevices(s, true))
        devices.push_back({address, name});
    s.battery.refresh(devices);
}

Footprint AppDelegate::footprint() {
    Services& s = *services_;
    Footprint out;
    for (const Footprint& part :
         {monitor_.footprint(), s.bluetooth.footprint(), s.switcher.footprint(), s.volume.footprint()})
        out.insert(part.begin(), part.end());
    out["battery.levels"] = s.battery.levels().size();
    out["pinner.corrections"] = s.pinner.policy().corrections.size();
    out["mediaKeys.playing"] = s.mediaKeys.tracker().playing().size();
    out["mediaKeys.history"] = s.mediaKeys.tracker().history().size();
    out["bluetoothAccess.waiting"] = BluetoothAccess::shared().waiting();
    out["delegate.hotkeys"] = registeredHotkeys_.size();
    return out;
}

void AppDelegate::startBluetooth() {
    // Starting twice is harmless: the manager keeps its first registration.
    services_->bluetooth.start();
}

void AppDelegate::refresh() {
    // The first call schedules one pass and later calls return until it runs; three onChange
    // callbacks in one main-loop turn raise refreshPasses_ by one.
    if (refreshPending_)
        return;
    refreshPending_ = true;
    machine_.dispatch.async([this, alive = token_.weak()] {
        if (!LifetimeToken::alive(alive))
            return;
        // Cleared before the work, so a refresh requested during the pass schedules another one.
        refreshPending_ = false;
        ++refreshPasses_;
        if (statusMenu_)
            statusMenu_->refresh();
        if (deviceItems_)
            deviceItems_->refresh();
        AgentStatus::publish(*services_);
    });
}

void AppDelegate::connected(const std::string& address, ConnectReason reason) {
    Services& s = *services_;
    // Only user and wake connects clear repairUsed and start the switcher; the repair connect made
    // by reconnect does neither.
    if (reason == ConnectReason::user || reason == ConnectReason::wake) {
        s.switcher.repairUsed.erase(address);
        s.switcher.begin(address);
    }
    // Every connect, whatever its reason, reads the battery batteryAfterConnect seconds later
    // (3.0).
    machine_.dispatch.after(batteryAfterConnect, [this, alive = token_.weak()] {
        if (LifetimeToken::alive(alive))
            refreshBattery(*services_);
    });
}

void AppDelegate::reconnect(const std::string& address, std::function<void(bool)> completion) {
    Services& s = *services_;
    auto key = normalizedAddress(address);
    auto phase = s.bluetooth.phase(key);
    // Only a connected device is reconnected; otherwise the completion gets false at once.
    if (!phase || phase->kind != BluetoothManager::Phase::Kind::connected) {
        if (completion)
            completion(false);
        return;
    }
    // Disconnects, waits reconnectPause seconds (2.0), then connects again with
    // ConnectReason::repair, handing the completion to connect; if the delegate dies in between,
    // the completion is never called.
    s.bluetooth.disconnect(key, [this, alive = token_.weak(), address, completion = std::move(completion)] {
        if (!LifetimeToken::alive(alive))
            return;
        machine_.dispatch.after(reconnectPause, [this, alive, address, completion] {
            if (LifetimeToken::alive(alive))
                services_->bluetooth.connect(address, ConnectReason::repair, 1, completion);
        });
    });
}

void AppDelegate::registerHotkeys() {
    std::map<std::string, HotkeyCombo> wanted;
    for (const auto& d : machine_.settings.devices())
        if (d.hotkey)
            wanted[normalizedAddress(d.address)] = *d.hotkey;
    // An unchanged map leaves the registrations alone; any difference removes all hotkeys and
    // registers the wanted ones again.
    if (wanted == registeredHotkeys_)
        return;
    registeredHotkeys_ = wanted;
    Hotkeys::shared().removeAll();
    for (const auto& [address, combo] : wanted) {
        Hotkeys::shared().registerHotkey(combo, [this, alive = token_.weak(), address] {
            if (!LifetimeToken::alive(alive))
                return;
            // The "toggle" command's key too: one toggle per headphone waits, however often it is asked.
            BluetoothAccess::shared().whenAllowed("toggle " + address, [this, alive, address] {
                if (!LifetimeToken::alive(alive))
                    return;
                startBluetooth();
                services_->bluetooth.toggle(address);
            });
        });
    }
}

void AppDelegate::settingsChanged(const std::string& object) {
    // A change tagged "appVolumes" skips everything below, including the refresh.
    if (object == "appVolumes")
        return;
    // Bluetooth is started or refreshed only when there are saved devices.
    if (!machine_.settings.devices().empty()) {
        BluetoothAccess::shared().whenAllowed("refreshBluetooth", [this, alive = token_.weak()] {
            if (!LifetimeToken::alive(alive))
                return;
            startBluetooth();
            services_->bluetooth.refresh();
        });
    }
    registerHotkeys();
    if (statusMenu_)
        statusMenu_->item()->setVisible(!machine_.settings.hideMenuIcon());
    refresh();
}

void AppDelegate::applicationDidFinishLaunching() {
    // With this test variable set, launch does nothing.
    if (std::getenv("XCTestConfigurationFilePath"))
        return;
    // Running from a disk image or a download folder: offer the move, and start nothing when the installed
    // copy takes over.
    if (MoveToApplications::offerIfNeeded(machine_, [quit = terminate] {
            if (quit)
                quit();
        }))
        return;
    // Before any kit view is shown.
    VDKitFonts::registerFonts(machine_.bundle, machine_.systemLog);

    Services& s = *services_;
    auto refreshing = [this, alive = token_.weak()] {
        if (LifetimeToken::alive(alive))
            refresh();
    };

    statusMenu_ = std::make_unique<StatusMenuController>(s);
    deviceItems_ = std::make_unique<DeviceStatusItems>(s);
    statusMenu_->openSettings = [this] { openSettings(false); };
    statusMenu_->openGuide = [this] { openSettings(true); };
    statusMenu_->refreshBattery = [&s] { refreshBattery(s); };

    monitor_.start();

    // Each service change goes through the coalesced refresh.
    s.pinner.onChange = refreshing;
    s.mediaKeys.onChange = refreshing;
    s.mediaKeys.onIdlePlay = [&s] { s.idlePlay.handle(); };
    s.volume.onChange = refreshing;
    s.battery.onChange = refreshing;
    s.bluetooth.onChange = refreshing;
    outputRate_ = std::make_unique<OutputRateListener>(machine_.audio, refreshing);
    s.bluetooth.onConnected = [this](const std::string& address, ConnectReason reason) {
        connected(address, reason);
    };
    s.bluetooth.onDisconnected = [&s](const std::string& address) { s.switcher.cancel(address); };
    s.switcher.reconnect = [this](const std::string& address, std::function<void(bool)> completion) {
        reconnect(address, std::move(completion));
    };

    // Services start only after their handlers are set, so their first changes already reach them.
    s.pinner.start();
    s.mediaKeys.start();
    s.volume.start();

    if (!machine_.settings.devices().empty()) {
        BluetoothAccess::shared().whenAllowed("startBluetooth", [this, alive = token_.weak()] {
            if (LifetimeToken::alive(alive))
                startBluetooth();
        });
    }
    observers_.push_back(machine_.local.observe(
        BluetoothAccess::changed, [refreshing](const std::string&, const std::string&) { refreshing(); }));
    // The user may allow the login item in System Settings at any time.
    observers_.push_back(machine_.loginItem.observeStatusChanges(refreshing));

    deviceItems_->refresh();
    registerHotkeys();

    observers_.push_back(
        machine_.local.observe(Settings::changed, [this](const std::string&, const std::string& object) {
            settingsChanged(object);
        }));

    // Every batteryInterval seconds (300) with batteryTolerance (60) of leeway, skipped when no
    // saved device is connected.
    batteryTimer_ = machine_.dispatch.every(batteryInterval, batteryTolerance, [this, alive = token_.weak()] {
        if (LifetimeToken::alive(alive) && !batteryDevices(*services_, true).empty())
            refreshBattery(*services_);
    });

    // Listening starts after the services are wired; the status is published once straight away.
    status_.listen(
        s, [this] { startBluetooth(); }, [this](bool onboarding) { openSettings(onboarding); }, refreshing);
    AgentStatus::publish(s);

    // The welcome guide opens until onboarding is done.
    if (!machine_.settings.onboardingDone())
        openSettings(true);

    auto info = [this](const char* key) {
        auto v = machine_.bundle.infoValue(key);
        auto text = v ? v->asString() : nullptr;
        return text ? *text : std::string("?");
    };
    Log::info("Tonwell " + info("CFBundleShortVersionString") + " (" + info("CFBundleVersion") +
              ") started on macOS " + machine_.osVersion + ", accessibility " +
              (machine_.accessibility.isProcessTrusted() ? "true" : "false") + ", " +
              std::to_string(machine_.settings.devices().size()) + " saved devices");

    s.updates.start();
}

void AppDelegate::openSettings(bool onboarding) {
    settingsLauncher_.open(onboarding);
}

bool AppDelegate::applicationShouldHandleReopen() {
    // Reopening brings a hidden menu icon back and saves that choice.
    if (machine_.settings.hideMenuIcon()) {
        machine_.settings.setHideMenuIcon(false);
        if (statusMenu_)
            statusMenu_->item()->setVisible(true);
    }
    // Reopening always opens the settings program, with the guide while onboarding is not done.
    openSettings(!machine_.settings.onboardingDone());
    return true;
}

} // namespace tw
