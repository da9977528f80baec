#pragma once

#include "Core/AppVolume/AppVolumeController.h"
#include "Core/Bluetooth/BatteryCache.h"
#include "Core/Bluetooth/BluetoothManager.h"
#include "Core/Bluetooth/OutputSwitcher.h"
#include "Core/Input/InputPinner.h"
#include "Core/MediaKeys/MediaKeyTap.h"
#include "Services/FloatingPanel.h"
#include "Services/HotkeyRecorder.h"
#include "Services/IdlePlayController.h"
#include "Services/Machine.h"
#include "Services/ReportProblem.h"
#include "Services/Updates.h"

namespace tw {

class AudioProcessMonitor;

// The agent's long-lived services, made once and handed to the status publisher, the menu-bar items, the
// status panel and the menus. Making them starts nothing: the application delegate starts and wires them.
class Services {
public:
    // `machine` and `monitor` must outlive the services.
    Services(const Machine& machine, AudioProcessMonitor& monitor);
    Services(const Services&) = delete;
    Services& operator=(const Services&) = delete;

    const Machine machine;
    // Where the mouse is and the screens, for the floating panels.
    QtScreenLocator screens;
    BluetoothManager bluetooth;
    BatteryCache battery;
    OutputSwitcher switcher;
    InputPinner pinner;
    MediaKeyTap mediaKeys;
    IdlePlayController idlePlay;
    AppVolumeController volume;
    HotkeyRecorder recorder;
    Updates updates;
    ReportProblem report;

    // What the Bluetooth manager reads of the saved devices, afresh at every use.
    static BluetoothManager::SavedDevices savedDevices(Settings& settings);
};

} // namespace tw
