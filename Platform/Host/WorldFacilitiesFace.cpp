#include "WorldFacilitiesFace.h"

#include "BusPeer.h"
#include "Platform/Sim/World.h"

#include <QDBusMessage>
#include <QTimer>
#include <cstring>
#include <unistd.h>

namespace tw::host {

namespace {

std::optional<std::string> readString(AudioHardware& hw, AudioObjectID object, std::uint32_t selector) {
    AudioStringRef ref = nullptr;
    std::uint32_t size = sizeof ref;
    if (hw.getPropertyData(object, {selector}, size, &ref) != AudioStatus::ok || size != sizeof ref || !ref)
        return std::nullopt;
    std::string value = *ref;
    delete ref;
    return value;
}

template <typename T>
std::optional<T> readValue(AudioHardware& hw, AudioObjectID object, const AudioPropertyAddress& address) {
    T value{};
    std::uint32_t size = sizeof value;
    if (hw.getPropertyData(object, address, size, &value) != AudioStatus::ok || size != sizeof value)
        return std::nullopt;
    return value;
}

std::optional<std::vector<AudioObjectID>> readIDs(AudioHardware& hw, AudioObjectID object,
                                                  const AudioPropertyAddress& address) {
    std::uint32_t size = 0;
    if (hw.getPropertyDataSize(object, address, size) != AudioStatus::ok)
        return std::nullopt;
    std::vector<AudioObjectID> ids(size / sizeof(AudioObjectID));
    std::uint32_t bytes = std::uint32_t(ids.size() * sizeof(AudioObjectID));
    if (!ids.empty() && hw.getPropertyData(object, address, bytes, ids.data()) != AudioStatus::ok)
        return std::nullopt;
    ids.resize(bytes / sizeof(AudioObjectID));
    return ids;
}

// The system object's properties the snapshot holds; a change of any of them is announced.
constexpr std::uint32_t watchedSelectors[] = {AudioSelector::devices, AudioSelector::defaultInputDevice,
                                              AudioSelector::defaultOutputDevice,
                                              AudioSelector::defaultSystemOutputDevice};

} // namespace

WorldFacilitiesFace::WorldFacilitiesFace(QDBusConnection bus, sim::World& world, UserLookup lookup,
                                         std::optional<unsigned> servedUser)
    : bus_(std::move(bus)), world_(world), lookup_(lookup ? std::move(lookup) : UserLookup(askUnixUser)),
      servedUser_(servedUser.value_or(::getuid())) {
    announced_ = snapshot().toJson();
    for (auto selector : watchedSelectors) {
        auto block = std::make_shared<const AudioListenerBlock>(
            [this](AudioObjectID, const AudioPropertyAddress&) { audioChanged(); });
        AudioPropertyAddress address{selector};
        if (world_.audio.addPropertyListenerBlock(kAudioObjectSystemObject, address, block) ==
            AudioStatus::ok)
            listeners_.emplace_back(address, block);
    }
    registered_ =
        bus_.isConnected() && bus_.registerObject(path, this, QDBusConnection::ExportScriptableSlots);
}

WorldFacilitiesFace::~WorldFacilitiesFace() {
    for (const auto& [address, block] : listeners_)
        world_.audio.removePropertyListenerBlock(kAudioObjectSystemObject, address, block);
    if (registered_)
        bus_.unregisterObject(path);
}

WorldSnapshot WorldFacilitiesFace::snapshot() const {
    AudioHardware& hw = world_.audio;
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

    for (const auto& app : world_.workspace.installedApps())
        s.apps.push_back({app.bundleIdentifier, app.path.string(),
                          app.iconPath ? std::optional<std::string>(app.iconPath->string()) : std::nullopt});

    const TextInputSources& input = world_.textInput;
    s.keyboardType = input.keyboardType();
    if (auto layout = input.currentASCIICapableLayoutData()) {
        s.keys.emplace();
        for (std::uint16_t code = 0; code < WorldSnapshot::keyCodes; ++code) {
            std::uint32_t deadKeys = 0;
            std::u16string written;
            OSStatus status = layout->translate(code, KeyLayout::Action::display, 0, s.keyboardType, deadKeys,
                                                255, written);
            if (status != 0 || !written.empty())
                (*s.keys)[code] = {status, status == 0 ? written : std::u16string()};
        }
    }
    return s;
}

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

void WorldFacilitiesFace::whenServed(std::function<QDBusMessage(const QDBusMessage& call)> act) {
    QDBusMessage call = message();
    setDelayedReply(true);
    QDBusConnection bus = connection();
    lookup_(bus, call.service(), this,
            [this, bus, call, act = std::move(act)](std::optional<unsigned> uid) mutable {
                if (!uid || *uid != servedUser_) {
                    bus.send(call.createErrorReply(failed, "only the agent's own user may read its world"));
                    return;
                }
                bus.send(act(call));
            });
}

QString WorldFacilitiesFace::Snapshot() {
    whenServed([this](const QDBusMessage& call) {
        return call.createReply(QString::fromStdString(snapshot().toJson()));
    });
    return {};
}

void WorldFacilitiesFace::OpenURL(const QString& url) {
    if (!isSettingsAddress(url)) {
        sendErrorReply(failed, "not a System Settings address");
        return;
    }
    whenServed([this, url](const QDBusMessage& call) {
        world_.workspace.openURL(url.toStdString());
        return call.createReply();
    });
}

void WorldFacilitiesFace::audioChanged() {
    // Several properties change together (a headphone's devices and both defaults): one look at the end.
    if (checkQueued_)
        return;
    checkQueued_ = true;
    QTimer::singleShot(0, this, [this] {
        checkQueued_ = false;
        announceIfChanged();
    });
}

void WorldFacilitiesFace::announceIfChanged() {
    auto now = snapshot().toJson();
    if (now == announced_)
        return;
    announced_ = std::move(now);
    if (registered_)
        bus_.send(QDBusMessage::createSignal(path, interface, "Changed"));
}

} // namespace tw::host
