#include "WorldBusFace.h"

#include "BusPeer.h"

#include <QDBusMessage>
#include <unistd.h>

namespace tw::host {

WorldBusFace::WorldBusFace(QDBusConnection bus, Handler handler, UidLookup uidLookup)
    : bus_(std::move(bus)), handler_(std::move(handler)), uidLookup_(std::move(uidLookup)) {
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
    QDBusMessage call = message();
    if (json.size() > maxBytes) {
        sendErrorReply(failed, "the step is too large");
        return {};
    }
    setDelayedReply(true);
    QDBusConnection bus = connection();
    uidLookup_(call.service().toStdString(), [this, bus, call, json](std::optional<unsigned> uid) mutable {
        if (!uid || *uid != ::getuid()) {
            bus.send(call.createErrorReply(failed, "only the agent's own user may steer its world"));
            return;
        }
        auto why = handler_(json.toStdString());
        bus.send(why.empty() ? call.createReply(QString())
                             : call.createErrorReply(failed, QString::fromStdString(why)));
    });
    return {};
}

QString WorldBusFace::Observe() {
    QDBusMessage call = message();
    setDelayedReply(true);
    QDBusConnection bus = connection();
    uidLookup_(call.service().toStdString(), [this, bus, call](std::optional<unsigned> uid) mutable {
        if (!uid || *uid != ::getuid())
            bus.send(call.createErrorReply(failed, "only the agent's own user may observe its world"));
        else if (!observer_)
            bus.send(call.createErrorReply(failed, "nothing to observe"));
        else
            bus.send(call.createReply(QString::fromStdString(observer_())));
    });
    return {};
}

} // namespace tw::host
