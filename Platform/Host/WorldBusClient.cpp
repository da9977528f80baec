#include "WorldBusClient.h"

#include "WorldFacilitiesFace.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>

namespace tw::host {

WorldBusClient::WorldBusClient(QDBusConnection bus, QString agent,
                               std::function<void(const WorldSnapshot&)> onSnapshot, ErrorSink errors,
                               int timeoutMs)
    : bus_(std::move(bus)), agent_(std::move(agent)), onSnapshot_(std::move(onSnapshot)),
      errors_(std::move(errors)), timeoutMs_(timeoutMs) {
    // Only the owner of the agent's name is heard.
    bus_.connect(agent_, WorldFacilitiesFace::path, WorldFacilitiesFace::interface, "Changed", this,
                 SLOT(onChanged()));
    // An agent that starts (again) holds another World.
    watcher_ = new QDBusServiceWatcher(agent_, bus_, QDBusServiceWatcher::WatchForRegistration, this);
    connect(watcher_, &QDBusServiceWatcher::serviceRegistered, this, [this] { refresh(); });
}

WorldBusClient::~WorldBusClient() {
    bus_.disconnect(agent_, WorldFacilitiesFace::path, WorldFacilitiesFace::interface, "Changed", this,
                    SLOT(onChanged()));
}

void WorldBusClient::onChanged() {
    refresh();
}

void WorldBusClient::refresh() {
    if (fetching_) {
        again_ = true;
        return;
    }
    fetching_ = true;
    auto call = QDBusMessage::createMethodCall(agent_, WorldFacilitiesFace::path,
                                               WorldFacilitiesFace::interface, "Snapshot");
    // The watcher belongs to this client: no answer is handled after it is gone.
    auto* pending = new QDBusPendingCallWatcher(bus_.asyncCall(call, timeoutMs_), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        QDBusPendingReply<QString> reply = *w;
        if (reply.isError()) {
            auto type = reply.error().type();
            finished(type == QDBusError::NoReply || type == QDBusError::Timeout ? Outcome::noAnswer
                                                                                : Outcome::notServed);
            return;
        }
        // Size first: the text is not even converted when it is too large.
        const QString text = reply.value();
        auto snapshot = text.size() <= qsizetype(WorldSnapshot::maxBytes)
                            ? WorldSnapshot::fromJson(text.toStdString())
                            : std::nullopt;
        if (!snapshot) {
            errors_("the agent's simulated Mac sent a snapshot that could not be read");
            finished(Outcome::malformed);
            return;
        }
        onSnapshot_(*snapshot);
        finished(Outcome::snapshot);
    });
}

void WorldBusClient::finished(Outcome outcome) {
    fetching_ = false;
    last_ = outcome;
    if (auto done = std::exchange(waiting_, {}))
        done(outcome);
    if (std::exchange(again_, false))
        refresh();
}

void WorldBusClient::openURL(const std::string& url) {
    auto call = QDBusMessage::createMethodCall(agent_, WorldFacilitiesFace::path,
                                               WorldFacilitiesFace::interface, "OpenURL");
    call << QString::fromStdString(url);
    // As on the Mac, an address nobody opens fails silently; the reply is not waited for.
    bus_.asyncCall(call, timeoutMs_);
}

} // namespace tw::host
