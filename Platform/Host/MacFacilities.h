#pragma once

#include "Platform/AudioHardware.h"
#include "Platform/Dispatch.h"
#include "Platform/ErrorSink.h"
#include "Platform/TextInputSources.h"
#include "Platform/WindowServer.h"
#include "Platform/Workspace.h"

#include <QDBusConnection>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QDBusServiceWatcher;

namespace tw::sim {
class World;
}

namespace tw::host {

class SnapshotAudioHardware;
class SnapshotTextInputSources;
class SnapshotWindowServer;
class SnapshotWorkspace;
class WorldBusClient;
class WorldWatch;
struct WorldSnapshot;

// What the settings program reads of the Mac: the audio system's devices, the workspace's installed apps
// and opened addresses, the keyboard layout, the on-screen windows. The World the agent serves (a client
// over the bus) whenever an agent of this user serves one; while none does, a World of the settings
// program's own, loaded from the same scenario. The program's readers keep the same objects throughout:
// each reads the last snapshot of the World in use, and hears of what a change of World changed.
class MacFacilities {
public:
    ~MacFacilities();
    MacFacilities(const MacFacilities&) = delete;
    MacFacilities& operator=(const MacFacilities&) = delete;

    AudioHardware& audio();
    Workspace& workspace();
    TextInputSources& textInput();
    WindowServer& windows();
    // True while these are the agent's World, false while they are a World of this program's own.
    bool fromAgent() const { return fromAgent_; }
    // The agent's World reached through the bus, whether an agent serves one now or not; null without a
    // bus.
    WorldBusClient* client() { return client_.get(); }
    // The World of our own; null until one was needed.
    sim::World* ownWorld() { return world_.get(); }

private:
    friend struct FacilitiesConnector;
    MacFacilities(Dispatch& dispatch, std::filesystem::path resourcesPath, ErrorSink errors);

    void show(const WorldSnapshot& snapshot);
    // Reads a World of our own from now on, made and loaded the first time, and says why in a line.
    void useOwnWorld(const std::string& why);
    // Follows the agent's World on the bus: read once an agent that `isOurs` serves it, left for our own when
    // the agent goes.
    void followAgent(QDBusConnection bus, const std::string& agent, std::function<bool()> isOurs);

    Dispatch& dispatch_;
    const std::filesystem::path resourcesPath_;
    const ErrorSink errors_;
    std::unique_ptr<SnapshotAudioHardware> audio_;
    std::unique_ptr<SnapshotWorkspace> workspace_;
    std::unique_ptr<SnapshotTextInputSources> textInput_;
    std::unique_ptr<SnapshotWindowServer> windows_;
    std::unique_ptr<sim::World> world_;
    std::unique_ptr<WorldWatch> worldWatch_;
    std::unique_ptr<WorldBusClient> client_;
    std::unique_ptr<QDBusServiceWatcher> agentWatcher_;
    bool fromAgent_ = false;
};

struct FacilitiesOptions {
    // How long start-up waits for the agent's first snapshot. Without one in time the facilities are the
    // agent's anyway, empty until it arrives.
    std::chrono::milliseconds firstAnswer{1000};
    // The Unix user of a bus connection, or none; asked of the bus daemon when not given.
    std::function<std::optional<unsigned>(QDBusConnection bus, const std::string& uniqueName)> userOf;
    // The user whose agent is trusted; this process's own when not given.
    std::optional<unsigned> user;
};

// The settings program's facilities: the World of the agent that owns `agent` on `bus`, or, while none
// serves one (no bus, no agent, another user's, or one that says so), a World of our own on `dispatch`
// with the scenario the agent would load (TW_WORLD, else the bundle's default under `resourcesPath`),
// which `errors` is told of in one line each time it is taken up. An agent of this user that serves its
// World later is read from then on, until it leaves the bus. Waits for the agent at most
// `options.firstAnswer` (running the event loop meanwhile); call it on the main thread before any window
// is built.
std::unique_ptr<MacFacilities> connectFacilities(QDBusConnection bus, Dispatch& dispatch,
                                                 const std::string& agent,
                                                 const std::filesystem::path& resourcesPath, ErrorSink errors,
                                                 FacilitiesOptions options = {});

} // namespace tw::host
