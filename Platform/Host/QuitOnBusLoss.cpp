#include "QuitOnBusLoss.h"

namespace tw::host {

QuitOnBusLoss::QuitOnBusLoss(QDBusConnection bus, std::function<void()> lost) : lost_(std::move(lost)) {
    // A connection that was ever up has its unique name, and keeps it once the daemon is gone.
    if (bus.baseService().isEmpty())
        return;
    // The library's own message when the socket closes; it never comes from another process.
    bus.connect(QString(), QStringLiteral("/org/freedesktop/DBus/Local"),
                QStringLiteral("org.freedesktop.DBus.Local"), QStringLiteral("Disconnected"), this,
                SLOT(onDisconnected()));
    // Lost before the hook was in place (the session ended while the program started): told all the
    // same, from the event loop, as the message would be.
    if (!bus.isConnected())
        QMetaObject::invokeMethod(this, &QuitOnBusLoss::onDisconnected, Qt::QueuedConnection);
}

void QuitOnBusLoss::onDisconnected() {
    if (fired_)
        return;
    fired_ = true;
    if (lost_)
        lost_();
}

} // namespace tw::host
