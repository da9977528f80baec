#include "QuitOnBusLoss.h"

namespace tw::host {

QuitOnBusLoss::QuitOnBusLoss(QDBusConnection bus, std::function<void()> lost) : lost_(std::move(lost)) {
    if (!bus.isConnected())
        return;
    // The library's own message when the socket closes; it never comes from another process.
    bus.connect(QString(), QStringLiteral("/org/freedesktop/DBus/Local"),
                QStringLiteral("org.freedesktop.DBus.Local"), QStringLiteral("Disconnected"), this,
                SLOT(onDisconnected()));
}

void QuitOnBusLoss::onDisconnected() {
    if (fired_)
        return;
    fired_ = true;
    if (lost_)
        lost_();
}

} // namespace tw::host
