/*
 * Builds the settings program's snapshot of a simulated World from its audio hardware, installed
 * and running apps, keyboard layout and window list, and serves it on the session bus. WorldWatch
 * listens to the system object's device and default properties, to each device's nominal rate and
 * to System Settings. It folds every burst of notifications into one callback queued on the event
 * loop. WorldFacilitiesFace uses that callback to rebuild the snapshot's JSON and sends Changed
 * only when the text differs from the last one announced. Both bus calls reply late, after the
 * caller's Unix user is compared with the served user.
 */
#include "WorldFacilitiesFace.h"

#include "BusPeer.h"
#include "Platform/Sim/World.h"

#include <QDBusMessage>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <unistd.h>

namespace tw::host {

namespace {

std::optional<std::string> readString(AudioHardware& hw, AudioObjectID object, std::uint32_t selector) {
    AudioStringRef ref = nullptr;
    std::uint32_t size = sizeof ref;
    // Any status but ok, a size other than exactly one reference, or a null reference gives none.
    if (hw.getPropertyData(object, {selector}, size, &ref) != AudioStatus::ok || size != sizeof ref || !ref)
        return std::nullopt;
    // The text is copied out, and then the reference handed back by the hardware is deleted here.
    std::string value = *ref;
    delete ref;
    return value;
}

template <typename T>
std::optional<T> readValue(AudioHardware& hw, AudioObjectID object, const AudioPropertyAddress& address) {
    T value{};
    std::uint32_t size = sizeof value;
    // The call must fill exactly sizeof(T) bytes; otherwise the value counts as missing rather
    // than partly read.
    if (hw.getPropertyData(object, address, size, &value) != AudioStatus::ok || size != sizeof value)
        return std::nullopt;
    return value;
}

std::optional<std::vector<AudioObjectID>> readIDs(AudioHardware& hw, AudioObjectID object,
                                                  const AudioPropertyAddress& address) {
    std::uint32_t size = 0;
    // The size is read first, then the data; a size of three IDs' bytes gives a vector of three
    // slots.
    if (hw.getPropertyDataSize(object, address, size) != AudioStatus::ok)
        return std::nullopt;
    std::vector<AudioObjectID> ids(size / sizeof(AudioObjectID));
    std::uint32_t bytes = std::uint32_t(ids.size() * sizeof(AudioObjectID));
    // An empty list skips the second read.
    if (!ids.empty() && hw.getPropertyData(object, address, bytes, ids.data()) != AudioStatus::ok)
        return std::nullopt;
    // The hardware reports in bytes how much it wrote, so the vector is trimmed to the IDs
    // actually filled.
    ids.resize(bytes / sizeof(AudioObjectID));
    return ids;
}

// What the snapshot keeps of one window entry: the values of the types the server gives them.
WorldSnapshot::Window windowOf(const PlistDictionary& entry) {
    WorldSnapshot::Window window;
    // A missing key, or a value of another type, leaves that field unset instead of failing the
    // whole window.
    auto integer = [&](const char* key) -> std::optional<std::int64_t> {
        auto it = entry.find(key);
        if (it == entry.end() || !it->second.asInteger())
            return std::nullopt;
        return *it->second.asInteger();
    };
    window.layer = integer(WindowServer::layerKey);
    window.ownerPID = integer(WindowServer::ownerPIDKey);
    auto bounds = entry.find(WindowServer::boundsKey);
    if (bounds != entry.end() && bounds->second.asDictionary()) {
        const auto& b = *bounds->second.asDictionary();
        std::array<double, 4> values{};
        const char* keys[] = {"X", "Y", "Width", "Height"};
        bool whole = true;
        // Bounds are kept only when all four of X, Y, Width and Height are finite numbers; the
        // loop stops at the first missing, non-numeric, NaN or infinite one, and bounds stay
        // unset.
        for (int i = 0; i < 4 && whole; ++i) {
            auto it = b.find(keys[i]);
            auto number = it == b.end() ? std::nullopt : it->second.number();
            whole = number && std::isfinite(*number);
            if (whole)
                values[i] = *number;
        }
        if (whole)
            window.bounds = values;
    }
    return window;
}

// The system object's properties the snapshot holds; a change of any of them is announced.
constexpr std::uint32_t watchedSelectors[] = {AudioSelector::devices, AudioSelector::defaultInputDevice,
                                              AudioSelector::defaultOutputDevice,
                                              AudioSelector::defaultSystemOutputDevice};

} // namespace

WorldWatch::WorldWatch(sim::World& world, std::function<void()> changed)
    : world_(world), changed_(std::move(changed)) {
    // There is one listener block per watched selector, and only blocks the hardware accepted are
    // kept, so the destructor removes just what was added.
    for (auto selector : watchedSelectors) {
        auto block = std::make_shared<const AudioListenerBlock>(
            [this](AudioObjectID, const AudioPropertyAddress&) { worldChanged(); });
        AudioPropertyAddress address{selector};
        if (world_.audio.addPropertyListenerBlock(kAudioObjectSystemObject, address, block) ==
            AudioStatus::ok)
            listeners_.emplace_back(address, block);
    }
    // One shared block serves every device's rate listener, so the same pointer can later remove
    // it from any device.
    rateBlock_ = std::make_shared<const AudioListenerBlock>(
        [this](AudioObjectID, const AudioPropertyAddress&) { worldChanged(); });
    watchRates();
    // The ID returned here is what the destructor passes to unobserve.
    settingsObserver_ = world_.systemSettings.observe([this] { worldChanged(); });
}

WorldWatch::~WorldWatch() {
    world_.systemSettings.unobserve(settingsObserver_);
    for (const auto& [address, block] : listeners_)
        world_.audio.removePropertyListenerBlock(kAudioObjectSystemObject, address, block);
    for (auto device : rateWatched_)
        world_.audio.removePropertyListenerBlock(
            device, AudioPropertyAddress{AudioSelector::nominalSampleRate}, rateBlock_);
}

// Compares the current device list with the one watched: listeners come off devices that went away
// and go onto new ones, and a device already watched is not added again.
void WorldWatch::watchRates() {
    const AudioPropertyAddress rate{AudioSelector::nominalSampleRate};
    auto devices = world_.audio.deviceIDs();
    for (auto device : rateWatched_)
        if (std::find(devices.begin(), devices.end(), device) == devices.end())
            world_.audio.removePropertyListenerBlock(device, rate, rateBlock_);
    for (auto device : devices)
        if (std::find(rateWatched_.begin(), rateWatched_.end(), device) == rateWatched_.end())
            world_.audio.addPropertyListenerBlock(device, rate, rateBlock_);
    rateWatched_ = std::move(devices);
}

void WorldWatch::worldChanged() {
    // Several properties change together (a headphone's devices and both defaults, a window's place and
    // size): one look at the end.
    if (checkQueued_)
        return;
    checkQueued_ = true;
    // The check runs on a later pass of the event loop, after all listeners that fired together
    // have returned. Rates are re-listened first, because a device may have come or gone. The
    // timer is tied to this object, so it is dropped if the watch is destroyed first.
    QTimer::singleShot(0, this, [this] {
        checkQueued_ = false;
        watchRates();
        changed_();
    });
}

// The watch's callback only runs from the event loop, so it cannot reach announceIfChanged before
// announced_ and registered_ are set below.
WorldFacilitiesFace::WorldFacilitiesFace(QDBusConnection bus, sim::World& world, UserLookup lookup,
                                         std::optional<unsigned> servedUser)
    : bus_(std::move(bus)), world_(world), lookup_(lookup ? std::move(lookup) : UserLookup(askUnixUser)),
      servedUser_(servedUser.value_or(::getuid())), watch_(world, [this] { announceIfChanged(); }) {
    // The first snapshot's JSON is the baseline, so a later notification that leaves the JSON
    // unchanged sends no signal.
    announced_ = snapshot().toJson();
    // Registering needs a connected bus; if it fails, registered_ stays false and no Changed
    // signal is ever sent.
    registered_ =
        bus_.isConnected() && bus_.registerObject(path, this, QDBusConnection::ExportScriptableSlots);
    // A reader that asked before the face was there was turned away.
    announce();
}

WorldFacilitiesFace::~WorldFacilitiesFace() {
    if (registered_)
        bus_.unregisterObject(path);
}

// Each property is read on its own, so a failed read empties only its own field. A failed device
// list makes devices none, which is not the same as an empty list.
WorldSnapshot snapshotOf(sim::World& world) {
    AudioHardware& hw = world.audio;
    WorldSnapshot s;
    if (auto ids = readIDs(hw, kAudioObjectSystemObject, {AudioSelector::devices})) {
        for (AudioObjectID id : *ids)
            s.devices->push_back({id, readString(hw, id, AudioSelector::deviceUID),
                                  readString(hw, id, AudioSelector::name),
                                  readValue<std::uint32_t>(hw, id, {AudioSelector::transportType}),
                                  readIDs(hw, id, {AudioSelector::streams, AudioScope::input}),
                                  readIDs(hw, id, {AudioSelector::streams, AudioScope::output}),
                                  readValue<double>(hw, id, {AudioSelector::nominalSampleRate})});
    } else {
        s.devices = std::nullopt;
    }
    s.defaultInput =
        readValue<AudioObjectID>(hw, kAudioObjectSystemObject, {AudioSelector::defaultInputDevice});
    s.defaultOutput =
        readValue<AudioObjectID>(hw, kAudioObjectSystemObject, {AudioSelector::defaultOutputDevice});
    s.defaultSystemOutput =
        readValue<AudioObjectID>(hw, kAudioObjectSystemObject, {AudioSelector::defaultSystemOutputDevice});

    for (const auto& app : world.workspace.installedApps())
        s.apps.push_back({app.bundleIdentifier, app.path.string(),
                          app.iconPath ? std::optional<std::string>(app.iconPath->string()) : std::nullopt});

    const TextInputSources& input = world.textInput;
    s.keyboardType = input.keyboardType();
    // The keys field is set only when an ASCII-capable layout exists; each code is translated
    // afresh for display, with its dead-key state starting at 0.
    if (auto layout = input.currentASCIICapableLayoutData()) {
        s.keys.emplace();
        for (std::uint16_t code = 0; code < WorldSnapshot::keyCodes; ++code) {
            std::uint32_t deadKeys = 0;
            std::u16string written;
            OSStatus status = layout->translate(code, KeyLayout::Action::display, 0, s.keyboardType, deadKeys,
                                                255, written);
            // Only codes that failed or wrote something are stored: a failed code keeps its status
            // with empty text, and a code that writes nothing is left out.
            if (status != 0 || !written.empty())
                (*s.keys)[code] = {status, status == 0 ? written : std::u16string()};
        }
    }

    // The windows as the server lists them, and the running apps that own them.
    if (auto info = world.windows.copyWindowInfo(true); info && info->asArray()) {
        for (const auto& entry : *info->asArray()) {
            const auto* window = entry.asDictionary();
            // One entry that is not a dictionary discards the whole window list and its owners, so
            // a partial list is never kept.
            if (!window) {
                s.windows = std::nullopt;
                s.windowOwners.clear();
                break;
            }
            s.windows->push_back(windowOf(*window));
            const auto& owner = s.windows->back().ownerPID;
            // An owner outside ProcessID's range is skipped before the narrowing cast; the window
            // itself stays listed.
            if (!owner || *owner < 0 || *owner > std::numeric_limits<ProcessID>::max())
                continue;
            auto app = world.workspace.runningApplication(ProcessID(*owner));
            // Each pid is listed once, and only when its running app has a bundle identifier.
            if (app && app->bundleIdentifier &&
                std::none_of(s.windowOwners.begin(), s.windowOwners.end(),
                             [&](const WorldSnapshot::RunningApp& known) { return known.pid == app->pid; }))
                s.windowOwners.push_back({app->pid, *app->bundleIdentifier, app->localizedName});
        }
    } else {
        s.windows = std::nullopt;
    }
    return s;
}

// The length limit and the scheme prefix apply to the UTF-8 bytes. A space or any non-ASCII
// character fails the loop below; the bytes of a multi-byte character fall outside ' '..'~'
// whether char is signed or not.
bool WorldFacilitiesFace::isSettingsAddress(const QString& url) {
    const auto bytes = url.toUtf8();
    if (bytes.size() > maxURLBytes || !bytes.startsWith(settingsScheme))
        return false;
    // Printable ASCII only: no blanks, controls or characters another reader might take apart.
    for (char c : bytes)
        if (c <= ' ' || c > '~')
            return false;
    return true;
}

// Captures the message and connection while they are current and delays the reply; the captured
// this is used on the lookup's promise not to answer once its owner, this face, is gone.
void WorldFacilitiesFace::whenServed(std::function<QDBusMessage(const QDBusMessage& call)> act) {
    QDBusMessage call = message();
    setDelayedReply(true);
    QDBusConnection bus = connection();
    lookup_(bus, call.service(), this,
            [this, bus, call, act = std::move(act)](std::optional<unsigned> uid) mutable {
                // No user, or any user but servedUser_, gets an error; act runs only for the
                // served user.
                if (!uid || *uid != servedUser_) {
                    bus.send(call.createErrorReply(failed, "only the agent's own user may read its world"));
                    return;
                }
                bus.send(act(call));
            });
}

// The snapshot is taken when the lookup answers, not when the call arrived.
QString WorldFacilitiesFace::Snapshot() {
    whenServed([this](const QDBusMessage& call) {
        return call.createReply(QString::fromStdString(snapshot().toJson()));
    });
    return {};
}

void WorldFacilitiesFace::OpenURL(const QString& url) {
    // A malformed address is refused at once, before the user lookup, and nothing is opened.
    if (!isSettingsAddress(url)) {
        sendErrorReply(failed, "not a System Settings address");
        return;
    }
    // The address is captured by value because the reply comes after this slot returns.
    whenServed([this, url](const QDBusMessage& call) {
        world_.workspace.openURL(url.toStdString());
        return call.createReply();
    });
}

// The comparison uses the whole JSON text; nlohmann's default object keeps its keys sorted, so
// equal snapshots dump equal text.
void WorldFacilitiesFace::announceIfChanged() {
    auto now = snapshot().toJson();
    if (now == announced_)
        return;
    announced_ = std::move(now);
    announce();
}

// Nothing is sent while the object is unregistered.
void WorldFacilitiesFace::announce() {
    if (registered_)
        bus_.send(QDBusMessage::createSignal(path, interface, "Changed"));
}

} // namespace tw::host
