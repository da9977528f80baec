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

namespace tw::sim {
class World;
}

namespace tw::host {

class SnapshotAudioHardware;
class SnapshotTextInputSources;
class SnapshotWindowServer;
class SnapshotWorkspace;
class WorldBusClient;

// What the settings program reads of the Mac: the audio system's devices, the workspace's installed apps
// and opened addresses, the keyboard layout, the on-screen windows. Normally the World the agent serves
// (clients over the bus); when no agent serves one, a World of the settings program's own, loaded from the
// same scenario.
class MacFacilities {
public:
    ~MacFacilities();
    MacFacilities(const MacFacilities&) = delete;
    MacFacilities& operator=(const MacFacilities&) = delete;

    AudioHardware& audio() { return *audio_; }
    Workspace& workspace() { return *workspace_; }
    TextInputSources& textInput() { return *textInput_; }
    WindowServer& windows() { return *windows_; }
    // True when these are the agent's World, false when they are a World of this program's own.
    bool fromAgent() const { return client_ != nullptr; }
    // The agent's World reached through the bus; null for one of our own.
    WorldBusClient* client() { return client_.get(); }
    // The World of our own; null when the agent's is used.
    sim::World* ownWorld() { return world_.get(); }

private:
    friend struct FacilitiesConnector;
    MacFacilities();

    std::unique_ptr<sim::World> world_;
    std::unique_ptr<SnapshotAudioHardware> snapshotAudio_;
    std::unique_ptr<SnapshotWorkspace> snapshotWorkspace_;
    std::unique_ptr<SnapshotTextInputSources> snapshotTextInput_;
    std::unique_ptr<SnapshotWindowServer> snapshotWindows_;
    std::unique_ptr<WorldBusClient> client_;
    AudioHardware* audio_ = nullptr;
    Workspace* workspace_ = nullptr;
    TextInputSources* textInput_ = nullptr;
    WindowServer* windows_ = nullptr;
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

// The settings program's facilities: the World of the agent that owns `agent` on `bus`, or, when none
// serves one (no bus, no agent, another user's, or one that says so), a World of our own on `dispatch`
// with the scenario the agent would load (TW_WORLD, else the bundle's default under `resourcesPath`),
// which `errors` is told of in one line. Waits for the agent at most `options.firstAnswer` (running the
// event loop meanwhile); call it on the main thread before any window is built.
std::unique_ptr<MacFacilities> connectFacilities(QDBusConnection bus, Dispatch& dispatch,
                                                 const std::string& agent,
                                                 const std::filesystem::path& resourcesPath, ErrorSink errors,
                                                 FacilitiesOptions options = {});

} // namespace tw::host
