#include "WorldBusFace.h"

#include "BusPeer.h"

#include <QDBusMessage>
#include <unistd.h>

namespace tw::host {

WorldBusFace::WorldBusFace(QDBusConnection bus, Handler handler)
    : bus_(std::move(bus)), handler_(std::move(handler)) {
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
    askUnixUser(bus, call.service(), this, [this, bus, call, json](std::optional<unsigned> uid) mutable {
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

} // namespace tw::host
