/*
 * Builds every long-lived service over one Machine. Members are made in the order Services.h
 * declares them, so machine and screens exist before the services that take them.
 */
#include "Services/Services.h"

#include "Services/Diagnose.h"
#include "Shared/Settings.h"

namespace tw {

Services::Services(const Machine& m, AudioProcessMonitor& monitor)
    : machine(m), bluetooth(m.bluetooth, m.power, m.dispatch, savedDevices(m.settings)),
      battery(m.dispatch, m.registry, m.tools, m.unicodeText),
      switcher(OutputSwitcher::Audio::live(m.audio), m.dispatch),
      pinner(m.audio, m.local, m.settings, monitor, m.dispatch),
      mediaKeys(m.eventTaps, m.accessibility, m.workspace, m.power, m.local, m.settings, monitor, m.dispatch),
      idlePlay(m, screens),
      volume(m.audio, m.dispatch, monitor, m.workspace, m.settings, m.bundle, m.unicodeText),
      recorder(m.textInput, m.unicodeText, screens), updates(m.softwareUpdates, m.bundle),
      report(machine, {{}, {}, [this, &monitor] { return Diagnose::text(machine, monitor); }}) {}

BluetoothManager::SavedDevices Services::savedDevices(Settings& settings) {
    // Holds settings by reference and reads devices at every call, so settings must outlive the
    // returned function.
    return [&settings] {
        std::vector<BluetoothManager::SavedDevice> saved;
        for (const auto& d : settings.devices())
            saved.push_back({d.address, d.name, d.connectOnly, d.connectOnWake, d.disconnectOnSleep});
        return saved;
    };
}

} // namespace tw
