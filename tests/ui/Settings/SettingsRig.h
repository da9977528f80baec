#pragma once

#include "Platform/Sim/MemoryStore.h"
#include "Platform/Sim/RecordingNotificationCenter.h"
#include "Platform/Sim/SimBundle.h"
#include "Platform/Sim/SimDistributedBus.h"
#include "Platform/Sim/World.h"
#include "SettingsApp/AgentLink.h"
#include "Shared/Settings.h"
#include "Shared/Shared.h"
#include "tests/support/SettingsRig.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tw::test {

// An audio device of the simulated Mac with one input or one output stream.
inline sim::SimAudioDevice audioDevice(std::string uid, std::string name, std::uint32_t transport, bool input,
                                       double rate = 48000) {
    sim::SimAudioDevice d;
    d.uid = std::move(uid);
    d.name = std::move(name);
    d.transport = transport;
    d.inputStreams = input ? 1 : 0;
    d.outputStreams = input ? 0 : 1;
    d.sampleRate = rate;
    return d;
}

// (Named apart from the agent-side SettingsRig of tests/support.)
// The settings program on a fresh simulated Mac and its virtual clock: the settings model over an
// in-memory store (installed as the shared one), a bus whose every notification the test can read, and
// one AgentLink, already created (so it has greeted the agent). Build the pane under test around `link`.
struct SettingsAppRig {
    sim::World world;
    sim::VirtualClock& clock = world.clock();
    sim::SimBundle bundle{std::string("com.marbleford.tonwell.settings")};
    sim::MemoryStore store;
    sim::RecordingNotificationCenter local;
    sim::SimDistributedBus bus;
    std::unique_ptr<DistributedNotificationCenter> distributed = bus.endpoint(clock);
    // The agent's end of the bus, for tests that post its status notification.
    std::unique_ptr<DistributedNotificationCenter> agent = bus.endpoint(clock);
    Settings& settings;
    AgentLink link;

    SettingsAppRig()
        : settings(installSharedSettings(store, local, *distributed, bundle)), link(facilities()) {}
    ~SettingsAppRig() { Settings::install(nullptr); }
    SettingsAppRig(const SettingsAppRig&) = delete;
    SettingsAppRig& operator=(const SettingsAppRig&) = delete;

    SettingsFacilities facilities() {
        return {settings,        *distributed,      world.dispatch, world.audio,  world.workspace,
                world.textInput, world.unicodeText, local,          world.windows};
    }

    // One command sent to the agent: its word and user info.
    struct Command {
        std::string word;
        PlistDictionary userInfo;
        bool operator==(const Command&) const = default;
    };
    // Every command sent on the bus so far, in order.
    std::vector<Command> commands() const {
        std::vector<Command> out;
        for (const auto& sent : bus.sent())
            if (sent.notification.name == Shared::commandName)
                out.push_back({sent.notification.object.value_or(""), sent.notification.userInfo});
        return out;
    }
    std::vector<std::string> commandWords() const {
        std::vector<std::string> out;
        for (const auto& c : commands())
            out.push_back(c.word);
        return out;
    }
    void clearCommands() { bus.clearSent(); }

    // The agent announces new status, as it does after writing its keys.
    void postStatus() { agent->post({Shared::statusName, std::nullopt, {}}); }
};

} // namespace tw::test
