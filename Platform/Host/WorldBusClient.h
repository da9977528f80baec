#pragma once

#include "Platform/ErrorSink.h"
#include "Platform/Host/WorldSnapshot.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>
#include <string>

class QDBusServiceWatcher;

namespace tw::host {

// The settings program's end of the agent's `WorldFacilitiesFace`: fetches the World's snapshot without
// blocking, fetches it again when the face announces a change or an agent (re)appears on the bus, and hands
// each one that arrived whole to `onSnapshot`. At most one fetch is under way; changes announced meanwhile
// are fetched once it ended. Every call is bounded by `timeoutMs`.
class WorldBusClient : public QObject {
    Q_OBJECT

public:
    // How a fetch ended.
    enum class Outcome {
        // A snapshot arrived and was handed on.
        snapshot,
        // The agent answered with something that is not a snapshot (too large, malformed).
        malformed,
        // The agent serves no World to this program (no such object, refused, nobody owns the name).
        notServed,
        // No answer in time.
        noAnswer,
    };

    WorldBusClient(QDBusConnection bus, QString agent, std::function<void(const WorldSnapshot&)> onSnapshot,
                   ErrorSink errors = {}, int timeoutMs = defaultTimeoutMs);
    ~WorldBusClient() override;

    // Starts a fetch (or asks for one more after the one under way).
    void refresh();
    // Hands a System Settings address to the agent's World and returns at once.
    void openURL(const std::string& url);

    bool fetching() const { return fetching_; }
    // How the last fetch ended; none before the first ended.
    std::optional<Outcome> lastOutcome() const { return last_; }
    // Calls `done` once with the outcome of the fetch under way (or of the next one).
    void whenFetched(std::function<void(Outcome)> done) { waiting_ = std::move(done); }

    static constexpr int defaultTimeoutMs = 10000;

private slots:
    void onChanged();

private:
    void finished(Outcome outcome);

    QDBusConnection bus_;
    QString agent_;
    std::function<void(const WorldSnapshot&)> onSnapshot_;
    ErrorSink errors_;
    int timeoutMs_;
    QDBusServiceWatcher* watcher_ = nullptr;
    bool fetching_ = false;
    bool again_ = false;
    std::optional<Outcome> last_;
    std::function<void(Outcome)> waiting_;
};

} // namespace tw::host
