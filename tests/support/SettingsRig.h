#pragma once

#include "Platform/Dispatch.h"
#include "Platform/Sim/MemoryStore.h"
#include "Platform/Sim/RecordingNotificationCenter.h"
#include "Platform/Sim/SimBundle.h"
#include "Platform/Sim/SimDistributedBus.h"
#include "Shared/Settings.h"

#include <memory>

namespace tw::test {

// The settings as a test rig needs them: an in-memory store, local notifications the test can read, the
// simulated bus between the programs delivering on `dispatch`, and the bundle they (and the log) read.
// Installs settings over these as the shared instance and returns it; the rig removes it when it ends.
inline Settings& installSharedSettings(Store& store, LocalNotificationCenter& local,
                                       DistributedNotificationCenter& distributed, const Bundle& bundle) {
    Settings::install(std::make_unique<Settings>(store, local, distributed, bundle));
    return Settings::shared();
}

struct SettingsRig {
    explicit SettingsRig(Dispatch& dispatch) : distributed(bus.endpoint(dispatch)) {}

    sim::SimBundle bundle;
    sim::MemoryStore store;
    sim::RecordingNotificationCenter local;
    sim::SimDistributedBus bus;
    std::unique_ptr<DistributedNotificationCenter> distributed;
    Settings settings{store, local, *distributed, bundle};
};

} // namespace tw::test
