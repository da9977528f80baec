/*
 * Answers audio, workspace, window and keyboard queries from the latest WorldSnapshot instead of
 * the live system. Each facility keeps only what its last update copied out of a snapshot and
 * answers from that copy. On the audio side every property read goes through the static read,
 * which turns a snapshot and an address into a Value; getPropertyData serialises Values, and
 * update compares old against new Values to decide which listeners to tell. Listener calls and the
 * workspace's open completion are posted through Dispatch, never made within the call.
 */
#include "SnapshotFacilities.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace tw::host {

namespace {

using Value = SnapshotAudioHardware::Value;

// Status only, no bytes; since Value compares every field, a property failing the same way in two
// snapshots counts as unchanged and wakes no listener.
Value failure(OSStatus status) {
    return {status, Value::Kind::scalar, {}};
}

// Copies the raw bytes of T into a string of sizeof(T) characters, so equality and copying later
// work on plain bytes; an absent value reads as unknownProperty.
template <typename T> Value scalar(const std::optional<T>& value) {
    if (!value)
        return failure(AudioStatus::unknownProperty);
    Value v{AudioStatus::ok, Value::Kind::scalar, std::string(sizeof(T), '\0')};
    std::memcpy(v.bytes.data(), &*value, sizeof(T));
    return v;
}

// Ids packed back to back: three ids give 3 * sizeof(AudioObjectID) bytes. An empty list is an ok,
// empty array, unlike a missing one; memcpy is skipped then because the vector may have no
// storage.
Value array(const std::optional<std::vector<AudioObjectID>>& ids) {
    if (!ids)
        return failure(AudioStatus::unknownProperty);
    Value v{AudioStatus::ok, Value::Kind::array, std::string(ids->size() * sizeof(AudioObjectID), '\0')};
    if (!ids->empty())
        std::memcpy(v.bytes.data(), ids->data(), v.bytes.size());
    return v;
}

// The bytes hold the text itself; the reference the caller receives is only made in
// getPropertyData.
Value string(const std::optional<std::string>& text) {
    if (!text)
        return failure(AudioStatus::unknownProperty);
    return {AudioStatus::ok, Value::Kind::string, *text};
}

// The room a caller must reserve: a string takes one AudioStringRef, because getPropertyData
// writes a reference, not the text; other kinds take their byte count.
std::uint32_t sizeOf(const Value& value) {
    return value.kind == Value::Kind::string ? std::uint32_t(sizeof(AudioStringRef))
                                             : std::uint32_t(value.bytes.size());
}

} // namespace

SnapshotAudioHardware::SnapshotAudioHardware(Dispatch& dispatch) : dispatch_(dispatch) {}

// Static so update can read the same address from the old and the new snapshot. An unknown object
// id gives badObject; a known object with an unsupported selector gives unknownProperty.
Value SnapshotAudioHardware::read(const WorldSnapshot& s, AudioObjectID object,
                                  const AudioPropertyAddress& address) {
    const auto selector = address.selector;
    if (object == kAudioObjectSystemObject) {
        if (selector == AudioSelector::devices) {
            // A snapshot without a device list reads as an unknown property, not as an empty list.
            if (!s.devices)
                return failure(AudioStatus::unknownProperty);
            std::vector<AudioObjectID> ids;
            for (const auto& d : *s.devices)
                ids.push_back(d.id);
            return array(ids);
        }
        if (selector == AudioSelector::defaultInputDevice)
            return scalar(s.defaultInput);
        if (selector == AudioSelector::defaultOutputDevice)
            return scalar(s.defaultOutput);
        if (selector == AudioSelector::defaultSystemOutputDevice)
            return scalar(s.defaultSystemOutput);
        return failure(AudioStatus::unknownProperty);
    }
    // Linear search over the devices; if an id appears twice, the last match wins.
    const WorldSnapshot::Device* device = nullptr;
    if (s.devices)
        for (const auto& d : *s.devices)
            if (d.id == object)
                device = &d;
    // Also reached when the snapshot has no device list at all.
    if (!device)
        return failure(AudioStatus::badObject);
    if (selector == AudioSelector::deviceUID)
        return string(device->uid);
    if (selector == AudioSelector::name)
        return string(device->name);
    if (selector == AudioSelector::transportType)
        return scalar(device->transport);
    if (selector == AudioSelector::nominalSampleRate)
        return scalar(device->nominalSampleRate);
    // Input or output scope reads that list; any other scope joins input then output and needs
    // both, e.g. inputs {7} and outputs {8, 9} read as {7, 8, 9}.
    if (selector == AudioSelector::streams) {
        if (address.scope == AudioScope::input)
            return array(device->inputStreams);
        if (address.scope == AudioScope::output)
            return array(device->outputStreams);
        if (!device->inputStreams || !device->outputStreams)
            return failure(AudioStatus::unknownProperty);
        auto all = *device->inputStreams;
        all.insert(all.end(), device->outputStreams->begin(), device->outputStreams->end());
        return array(all);
    }
    return failure(AudioStatus::unknownProperty);
}

// Swaps in the new snapshot, then re-reads every registered address in both; a change of status,
// kind or bytes, including a value turning into a failure, posts one notification per
// registration.
void SnapshotAudioHardware::update(const WorldSnapshot& snapshot) {
    WorldSnapshot previous = std::exchange(snapshot_, snapshot);
    for (const auto& r : registrations_) {
        if (read(previous, r.object, r.address) == read(snapshot_, r.object, r.address))
            continue;
        // Delivered later, and only while the listener is still registered.
        dispatch_.async([this, weak = token_.weak(), id = r.id, object = r.object, address = r.address] {
            if (!LifetimeToken::alive(weak))
                return;
            auto it = std::find_if(registrations_.begin(), registrations_.end(),
                                   [id](const Registration& each) { return each.id == id; });
            // The listener was removed after the change was seen: nothing is told.
            if (it == registrations_.end())
                return;
            // The block is copied out first, so the call does not go through the vector entry,
            // which the block may erase by removing itself.
            auto block = it->block;
            (*block)(object, address);
        });
    }
}

// size is written only on success; on failure the caller's value is left as it was.
OSStatus SnapshotAudioHardware::getPropertyDataSize(AudioObjectID object, const AudioPropertyAddress& address,
                                                    std::uint32_t& size) {
    auto value = read(snapshot_, object, address);
    if (value.status == AudioStatus::ok)
        size = sizeOf(value);
    return value.status;
}

OSStatus SnapshotAudioHardware::getPropertyData(AudioObjectID object, const AudioPropertyAddress& address,
                                                std::uint32_t& ioSize, void* data) {
    auto value = read(snapshot_, object, address);
    if (value.status != AudioStatus::ok)
        return value.status;
    if (value.kind == Value::Kind::array) {
        // Arrays fill what fits: 12 bytes of ids with ioSize 8 copy 8 bytes and set ioSize to 8.
        std::uint32_t count = std::min<std::uint32_t>(ioSize, std::uint32_t(value.bytes.size()));
        if (count > 0)
            std::memcpy(data, value.bytes.data(), count);
        ioSize = count;
        return AudioStatus::ok;
    }
    // Scalars and strings need room for the whole value, else badPropertySize and nothing is
    // written.
    if (ioSize < sizeOf(value))
        return AudioStatus::badPropertySize;
    if (value.kind == Value::Kind::string) {
        // A new heap string is handed over by writing its pointer into data; this object keeps no
        // copy of that pointer.
        AudioStringRef ref = new std::string(std::move(value.bytes));
        std::memcpy(data, &ref, sizeof ref);
    } else {
        std::memcpy(data, value.bytes.data(), value.bytes.size());
    }
    // For a string this is the size of the reference, not the text length.
    ioSize = sizeOf(value);
    return AudioStatus::ok;
}

OSStatus SnapshotAudioHardware::setPropertyData(AudioObjectID object, const AudioPropertyAddress& address,
                                                std::uint32_t, const void*) {
    auto status = read(snapshot_, object, address).status;
    // Nothing is writable: an unknown object reports badObject, every other address, even an
    // unknown property, reports illegalOperation.
    return status == AudioStatus::badObject ? status : AudioStatus::illegalOperation;
}

OSStatus SnapshotAudioHardware::addPropertyListenerBlock(AudioObjectID object,
                                                         const AudioPropertyAddress& address,
                                                         AudioListenerBlockRef block) {
    if (!block)
        return AudioStatus::illegalOperation;
    // Only the object must exist, not the property, so a listener can wait for a property that a
    // later snapshot brings.
    if (read(snapshot_, object, address).status == AudioStatus::badObject)
        return AudioStatus::badObject;
    // Ids only grow; the same block registered twice gets two entries and is told twice.
    registrations_.push_back({nextRegistration_++, object, address, std::move(block)});
    return AudioStatus::ok;
}

OSStatus SnapshotAudioHardware::removePropertyListenerBlock(AudioObjectID object,
                                                            const AudioPropertyAddress& address,
                                                            const AudioListenerBlockRef& block) {
    // Object, address and block must all match; only the first matching entry is removed.
    auto it = std::find_if(registrations_.begin(), registrations_.end(), [&](const Registration& r) {
        return r.object == object && r.address == address && r.block == block;
    });
    if (it == registrations_.end())
        return AudioStatus::illegalOperation;
    registrations_.erase(it);
    return AudioStatus::ok;
}

OSStatus SnapshotAudioHardware::createProcessTap(const TapDescription&, AudioObjectID& outTap) {
    // The out value is set even on refusal so the caller never sees a stale id.
    outTap = kAudioObjectUnknown;
    return AudioStatus::illegalOperation;
}

OSStatus SnapshotAudioHardware::createAggregateDevice(const PlistDictionary&, AudioObjectID& outDevice) {
    outDevice = kAudioObjectUnknown;
    return AudioStatus::illegalOperation;
}

OSStatus SnapshotAudioHardware::createIOProcIDWithBlock(AudioObjectID, SerialQueueRef, AudioDeviceIOBlock,
                                                        AudioDeviceIOProcID& outID) {
    outID = 0;
    return AudioStatus::badObject;
}

// --- Workspace ---

SnapshotWorkspace::SnapshotWorkspace(Dispatch& dispatch, std::function<void(const std::string& url)> open)
    : dispatch_(dispatch), open_(std::move(open)) {}

// Running apps are rebuilt from the window owners, so only apps owning a listed window show as
// running.
void SnapshotWorkspace::update(const WorldSnapshot& snapshot) {
    apps_ = snapshot.apps;
    running_.clear();
    for (const auto& app : snapshot.windowOwners) {
        RunningApplication running;
        running.pid = app.pid;
        running.bundleIdentifier = app.bundleIdentifier;
        running.localizedName = app.name;
        running_.push_back(std::move(running));
    }
}

// First entry with the pid; none gives nullopt.
std::optional<RunningApplication> SnapshotWorkspace::runningApplication(ProcessID pid) const {
    for (const auto& app : running_)
        if (app.pid == pid)
            return app;
    return std::nullopt;
}

std::optional<std::filesystem::path>
SnapshotWorkspace::urlForApplication(const std::string& bundleIdentifier) const {
    for (const auto& app : apps_)
        if (app.bundleIdentifier == bundleIdentifier)
            return std::filesystem::path(app.path);
    return std::nullopt;
}

// Exact path comparison against each app's path; an app at that path without an icon is passed
// over.
std::optional<std::filesystem::path> SnapshotWorkspace::iconForFile(const std::filesystem::path& path) const {
    for (const auto& app : apps_)
        if (std::filesystem::path(app.path) == path && app.iconPath)
            return std::filesystem::path(*app.iconPath);
    return std::nullopt;
}

void SnapshotWorkspace::openApplication(const std::filesystem::path& url, const OpenConfiguration&,
                                        OpenCompletion completion) {
    // As the system reports an app it cannot open, and never within the call.
    dispatch_.async([completion = std::move(completion), name = url.filename().string()] {
        if (completion)
            completion(std::nullopt, "The application “" + name + "” can’t be opened.");
    });
}

// --- Windows ---

SnapshotWindowServer::SnapshotWindowServer() : info_(PlistValue(PlistArray{})) {}

void SnapshotWindowServer::update(const WorldSnapshot& snapshot) {
    // No window list in the snapshot makes copyWindowInfo return nothing, unlike an empty array,
    // which means no windows.
    if (!snapshot.windows) {
        info_ = std::nullopt;
        return;
    }
    PlistArray windows;
    for (const auto& w : *snapshot.windows) {
        PlistDictionary entry;
        if (w.layer)
            entry[layerKey] = *w.layer;
        if (w.ownerPID)
            entry[ownerPIDKey] = *w.ownerPID;
        // Bounds elements 0 to 3 become X, Y, Width and Height; fields a window lacks are left out
        // of its entry.
        if (w.bounds)
            entry[boundsKey] = PlistDictionary{{"X", (*w.bounds)[0]},
                                               {"Y", (*w.bounds)[1]},
                                               {"Width", (*w.bounds)[2]},
                                               {"Height", (*w.bounds)[3]}};
        windows.emplace_back(std::move(entry));
    }
    info_ = PlistValue(std::move(windows));
}

// --- Keyboard ---

namespace {

// Owns its own copy of the key map, so a layout already handed out keeps the keys of the snapshot
// it came from.
class SnapshotKeyLayout : public KeyLayout {
public:
    explicit SnapshotKeyLayout(std::map<std::uint16_t, WorldSnapshot::Key> keys) : keys_(std::move(keys)) {}

    // Action, modifiers and keyboard type are ignored and dead-key state is always reset to 0. A
    // recorded non-zero status is returned with empty output, and text longer than maxLength gives
    // bufferTooSmall with empty output.
    OSStatus translate(std::uint16_t keyCode, Action, std::uint32_t, std::uint32_t,
                       std::uint32_t& deadKeyState, std::size_t maxLength,
                       std::u16string& out) const override {
        out.clear();
        deadKeyState = 0;
        auto it = keys_.find(keyCode);
        if (it == keys_.end())
            return 0; // a key that writes nothing
        if (it->second.status != 0)
            return it->second.status;
        if (it->second.text.size() > maxLength)
            return bufferTooSmall;
        out = it->second.text;
        return 0;
    }

private:
    std::map<std::uint16_t, WorldSnapshot::Key> keys_;
};

} // namespace

void SnapshotTextInputSources::update(const WorldSnapshot& snapshot) {
    keyboardType_ = snapshot.keyboardType;
    // No key table means a null layout; otherwise every update builds a new layout.
    layout_ = snapshot.keys ? std::make_shared<SnapshotKeyLayout>(*snapshot.keys) : nullptr;
}

} // namespace tw::host
