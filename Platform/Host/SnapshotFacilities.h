#pragma once

#include "Platform/AudioHardware.h"
#include "Platform/Dispatch.h"
#include "Platform/Host/WorldSnapshot.h"
#include "Platform/TextInputSources.h"
#include "Platform/WindowServer.h"
#include "Platform/Workspace.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tw::host {

// The audio system as the last snapshot of the agent's World shows it: the device list, the defaults and
// each device's UID, name, transport, streams and nominal rate, read as the audio system answers (arrays
// fill what fits, other values need room for the whole, strings are handed over as references). Anything
// else reads as an unknown property; nothing can be changed or made here ('nope'). Listeners hear, on the
// main queue, of every property whose value a new snapshot changes.
class SnapshotAudioHardware : public AudioHardware {
public:
    explicit SnapshotAudioHardware(Dispatch& dispatch);

    void update(const WorldSnapshot& snapshot);

    OSStatus getPropertyDataSize(AudioObjectID object, const AudioPropertyAddress& address,
                                 std::uint32_t& size) override;
    OSStatus getPropertyData(AudioObjectID object, const AudioPropertyAddress& address, std::uint32_t& ioSize,
                             void* data) override;
    OSStatus setPropertyData(AudioObjectID object, const AudioPropertyAddress& address, std::uint32_t size,
                             const void* data) override;
    OSStatus addPropertyListenerBlock(AudioObjectID object, const AudioPropertyAddress& address,
                                      AudioListenerBlockRef block) override;
    OSStatus removePropertyListenerBlock(AudioObjectID object, const AudioPropertyAddress& address,
                                         const AudioListenerBlockRef& block) override;
    OSStatus createProcessTap(const TapDescription&, AudioObjectID& outTap) override;
    OSStatus destroyProcessTap(AudioObjectID) override { return AudioStatus::badObject; }
    OSStatus createAggregateDevice(const PlistDictionary&, AudioObjectID& outDevice) override;
    OSStatus destroyAggregateDevice(AudioObjectID) override { return AudioStatus::badObject; }
    OSStatus createIOProcIDWithBlock(AudioObjectID, SerialQueueRef, AudioDeviceIOBlock,
                                     AudioDeviceIOProcID& outID) override;
    OSStatus destroyIOProcID(AudioObjectID, AudioDeviceIOProcID) override { return AudioStatus::badObject; }
    OSStatus deviceStart(AudioObjectID, AudioDeviceIOProcID) override { return AudioStatus::badObject; }
    OSStatus deviceStop(AudioObjectID, AudioDeviceIOProcID) override { return AudioStatus::badObject; }

    // A property's value as bytes (a string as its text), or the status its read fails with.
    struct Value {
        OSStatus status = AudioStatus::ok;
        enum class Kind { array, scalar, string } kind = Kind::scalar;
        std::string bytes;
        bool operator==(const Value&) const = default;
    };
    static Value read(const WorldSnapshot& snapshot, AudioObjectID object,
                      const AudioPropertyAddress& address);

private:
    struct Registration {
        std::uint64_t id;
        AudioObjectID object;
        AudioPropertyAddress address;
        AudioListenerBlockRef block;
    };
    Dispatch& dispatch_;
    WorldSnapshot snapshot_;
    std::vector<Registration> registrations_;
    std::uint64_t nextRegistration_ = 1;
    LifetimeToken token_;
};

// The workspace as the last snapshot shows it: where installed apps are and their icons, and the running
// apps that own the listed windows; addresses are handed to `open` (the agent's World). The settings
// program starts and ends no other app here: opening one fails, terminating one is refused.
class SnapshotWorkspace : public Workspace {
public:
    SnapshotWorkspace(Dispatch& dispatch, std::function<void(const std::string& url)> open);

    void update(const WorldSnapshot& snapshot);

    using Workspace::runningApplications;
    std::vector<RunningApplication> runningApplications() const override { return running_; }
    std::optional<RunningApplication> runningApplication(ProcessID pid) const override;
    std::optional<std::filesystem::path>
    urlForApplication(const std::string& bundleIdentifier) const override;
    std::optional<std::filesystem::path> iconForFile(const std::filesystem::path& path) const override;
    void openApplication(const std::filesystem::path& url, const OpenConfiguration& configuration,
                         OpenCompletion completion) override;
    bool terminate(const RunningApplication&) override { return false; }
    void activateFileViewerSelecting(const std::vector<std::filesystem::path>&) override {}
    void openURL(const std::string& url) override { open_(url); }

private:
    Dispatch& dispatch_;
    std::function<void(const std::string&)> open_;
    std::vector<WorldSnapshot::App> apps_;
    std::vector<RunningApplication> running_;
};

// The window server as the last snapshot shows it: the agent's on-screen windows, in the server's form.
// Answers at once from memory; the snapshot follows every change the agent announces.
class SnapshotWindowServer : public WindowServer {
public:
    // An empty list until the first snapshot; out of line for the same reason as the simulated one's.
    SnapshotWindowServer();
    void update(const WorldSnapshot& snapshot);
    std::optional<PlistValue> copyWindowInfo(bool) const override { return info_; }

private:
    std::optional<PlistValue> info_;
};

// The keyboard layout as the last snapshot shows it: each key writes what it wrote on the agent's Mac
// with no modifiers. Layout data handed out stays as it was when handed out.
class SnapshotTextInputSources : public TextInputSources {
public:
    void update(const WorldSnapshot& snapshot);
    std::shared_ptr<const KeyLayout> currentASCIICapableLayoutData() const override { return layout_; }
    std::uint32_t keyboardType() const override { return keyboardType_; }

private:
    std::shared_ptr<const KeyLayout> layout_;
    std::uint32_t keyboardType_ = 0;
};

} // namespace tw::host
