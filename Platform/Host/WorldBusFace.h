#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <functional>
#include <optional>
#include <string>

namespace tw::host {

// The simulated Mac's steering face on the session bus, so that a person or a program test can act on the
// World a running agent holds, on path "/com/marbleford/tonwell/world", interface
// "com.marbleford.tonwell.World":
// - `Step(s json) -> s`: the step runs on the main thread before the reply is sent; the reply is empty on
//   success, else a D-Bus error "com.marbleford.tonwell.World.Failed" with the reason. A step larger than
//   `maxBytes` is refused unread.
// - `Observe() -> s`: what the World shows from outside (default devices, what is heard, the players and
//   the scripts they were sent), as JSON, once an observer is set; it changes nothing.
// - `Footprint() -> s`: what the agent keeps, as a JSON object of sizes by name, read on the main thread;
//   it changes nothing.
// Only callers of this process's own Unix user are served.
class WorldBusFace : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.marbleford.tonwell.World")

public:
    static constexpr const char* path = "/com/marbleford/tonwell/world";
    static constexpr const char* interface = "com.marbleford.tonwell.World";
    static constexpr const char* failed = "com.marbleford.tonwell.World.Failed";
    static constexpr int maxBytes = 64 * 1024;

    // Runs one step given as JSON text; returns an empty string, or why the step was refused.
    using Handler = std::function<std::string(const std::string& json)>;

    // The agent's footprint as JSON text; none while there is no agent to read it from.
    using FootprintReader = std::function<std::optional<std::string>()>;

    // Answers which Unix user runs a connection, or none when that is not known.
    using UidLookup = std::function<void(const std::string& uniqueName,
                                         std::function<void(std::optional<unsigned>)> answer)>;

    // Registers the object on `bus`; `registered()` tells whether that worked. `uidLookup` asks the bus
    // daemon when none is given.
    WorldBusFace(QDBusConnection bus, Handler handler, UidLookup uidLookup = {});
    ~WorldBusFace() override;
    bool registered() const { return registered_; }
    // What `Footprint` reads; empty until the agent is built, and again once it is gone.
    void setFootprintReader(FootprintReader reader) { footprintReader_ = std::move(reader); }

    // Gives `Observe` its answer; it only reads.
    using Observer = std::function<std::string()>;
    void setObserver(Observer observer) { observer_ = std::move(observer); }

public slots:
    Q_SCRIPTABLE QString Step(const QString& json);
    Q_SCRIPTABLE QString Footprint();
    Q_SCRIPTABLE QString Observe();

private:
    // Replies to the current call with `answer`'s result once the caller is known to be of this user.
    void answerSameUser(std::function<std::string(std::string& failure)> answer);

    QDBusConnection bus_;
    Handler handler_;
    FootprintReader footprintReader_;
    UidLookup uidLookup_;
    Observer observer_;
    bool registered_ = false;
};

} // namespace tw::host
