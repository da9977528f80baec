#pragma once

#include "Platform/AudioHardware.h"
#include "Platform/Host/WorldSnapshot.h"
#include "Platform/Sim/SimSystemSettings.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tw::sim {
class World;
}

namespace tw::host {

// What the settings program reads of `world`, now.
WorldSnapshot snapshotOf(sim::World& world);

// Calls `changed` once, from the event loop, after what a snapshot of `world` holds may have changed (an
// audio device came or went, a default moved, System Settings' window moved, showed or closed), however
// many changes came together. The World outlives this.
class WorldWatch : public QObject {
    Q_OBJECT
public:
    WorldWatch(sim::World& world, std::function<void()> changed);
    ~WorldWatch() override;

private:
    void worldChanged();
    // Listens to the nominal rate of each device there is now (a headset's drops while its mic is in a call).
    void watchRates();

    sim::World& world_;
    std::function<void()> changed_;
    std::vector<std::pair<AudioPropertyAddress, AudioListenerBlockRef>> listeners_;
    AudioListenerBlockRef rateBlock_;
    std::vector<AudioObjectID> rateWatched_;
    sim::SimSystemSettings::ObserverID settingsObserver_ = 0;
    bool checkQueued_ = false;
};

// The simulated Mac's reading face on the session bus, so that the settings program sees the very Mac the
// agent runs on. On path "/com/marbleford/tonwell/world/facilities", interface
// "com.marbleford.tonwell.WorldFacilities":
// - `Snapshot() -> s`: the World's `WorldSnapshot` as JSON.
// - `OpenURL(s)`: opens a System Settings address on the World's desktop.
// - signal `Changed()`, without arguments: sent once the face is on the bus, for readers turned away
//   before, and whenever the snapshot differs from the last one announced; readers fetch it again.
// Only callers of this process's own Unix user are served; an address that is not a well-formed System
// Settings address is refused unopened, with the D-Bus error "com.marbleford.tonwell.World.Failed".
class WorldFacilitiesFace : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.marbleford.tonwell.WorldFacilities")

public:
    static constexpr const char* path = "/com/marbleford/tonwell/world/facilities";
    static constexpr const char* interface = "com.marbleford.tonwell.WorldFacilities";
    static constexpr const char* failed = "com.marbleford.tonwell.World.Failed";
    static constexpr const char* settingsScheme = "x-apple.systempreferences:";
    static constexpr int maxURLBytes = 1024;

    // Answers with the Unix user of a bus connection, or none; may answer later, on the owner's thread,
    // and not at all once the owner is gone.
    using UserLookup = std::function<void(QDBusConnection bus, const QString& uniqueName, QObject* owner,
                                          std::function<void(std::optional<unsigned>)> answer)>;

    // Registers the object on `bus`; `registered()` tells whether that worked. The World outlives this.
    // Without a lookup the bus daemon is asked; without a user, this process's own is served.
    WorldFacilitiesFace(QDBusConnection bus, sim::World& world, UserLookup lookup = {},
                        std::optional<unsigned> servedUser = std::nullopt);
    ~WorldFacilitiesFace() override;
    bool registered() const { return registered_; }

    // The World as a snapshot now.
    WorldSnapshot snapshot() const { return snapshotOf(world_); }
    static bool isSettingsAddress(const QString& url);

public slots:
    Q_SCRIPTABLE QString Snapshot();
    Q_SCRIPTABLE void OpenURL(const QString& url);

private:
    // Answers the current call once its caller is known to be served; `act` gives the reply.
    void whenServed(std::function<QDBusMessage(const QDBusMessage& call)> act);
    void announceIfChanged();
    void announce();

    QDBusConnection bus_;
    sim::World& world_;
    UserLookup lookup_;
    unsigned servedUser_;
    bool registered_ = false;
    WorldWatch watch_;
    std::string announced_;
};

} // namespace tw::host
