/*
 * Serves the steering face's three calls on the session bus. Each call is answered later, once the
 * caller's Unix user has been looked up and matched against this process's own. Only then does the
 * answer run the step handler, the footprint reader or the observer held by the face. The
 * constructor registers the object, and the destructor unregisters it only if that registration
 * worked.
 */
#include "WorldBusFace.h"

#include "BusPeer.h"

#include <QDBusMessage>
#include <unistd.h>

namespace tw::host {

WorldBusFace::WorldBusFace(QDBusConnection bus, Handler handler, UidLookup uidLookup)
    : bus_(std::move(bus)), handler_(std::move(handler)), uidLookup_(std::move(uidLookup)) {
    // Without an injected lookup, the default asks the bus daemon through askUnixUser, passing
    // this face as the owner of the pending answer.
    if (!uidLookup_)
        uidLookup_ = [bus = bus_, this](const std::string& name, auto answer) {
            askUnixUser(bus, QString::fromStdString(name), this, std::move(answer));
        };
    registered_ =
        bus_.isConnected() && bus_.registerObject(path, this, QDBusConnection::ExportScriptableSlots);
}

WorldBusFace::~WorldBusFace() {
    if (registered_)
        bus_.unregisterObject(path);
}

QString WorldBusFace::Step(const QString& json) {
    // The size check comes before any conversion or user check, and the refusal is sent at once as
    // the only reply.
    if (json.size() > maxBytes) {
        sendErrorReply(failed, "the step is too large");
        return {};
    }
    // The handler's text becomes the failure: an empty string means success, and the caller then
    // gets an empty reply.
    answerSameUser([this, json](std::string& failure) {
        failure = handler_(json.toStdString());
        return std::string();
    });
    return {};
}

QString WorldBusFace::Footprint() {
    answerSameUser([this](std::string& failure) {
        auto json = footprintReader_ ? footprintReader_() : std::nullopt;
        if (!json)
            failure = "the agent has not started";
        return json.value_or(std::string());
    });
    return {};
}

QString WorldBusFace::Observe() {
    answerSameUser([this](std::string& failure) {
        if (!observer_) {
            failure = "nothing to observe";
            return std::string();
        }
        return observer_();
    });
    return {};
}

void WorldBusFace::answerSameUser(std::function<std::string(std::string& failure)> answer) {
    // The message and connection are read now, while the call is still current; with a delayed
    // reply, the slot's own return value is dropped and the lambda's send is the reply.
    QDBusMessage call = message();
    setDelayedReply(true);
    QDBusConnection bus = connection();
    uidLookup_(call.service().toStdString(), [bus, call, answer = std::move(answer)](
                                                 std::optional<unsigned> uid) mutable {
        // An unknown user is refused just like a different one.
        if (!uid || *uid != ::getuid()) {
            bus.send(call.createErrorReply(failed, "only the agent's own user may steer its world"));
            return;
        }
        std::string failure;
        auto result = answer(failure);
        bus.send(failure.empty() ? call.createReply(QString::fromStdString(result))
                                 : call.createErrorReply(failed, QString::fromStdString(failure)));
    });
}

} // namespace tw::host
