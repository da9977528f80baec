#pragma once

#include <QDBusConnection>
#include <QObject>
#include <functional>

namespace tw::host {

// Calls `lost` once, from the event loop, when the connection to the bus daemon ends (the session is
// over, the daemon died), also when it ended before this was built: a program that can no longer reach
// its bus has nobody left to talk to. Nothing happens when the connection was never up.
class QuitOnBusLoss : public QObject {
    Q_OBJECT
public:
    explicit QuitOnBusLoss(QDBusConnection bus, std::function<void()> lost);

private slots:
    void onDisconnected();

private:
    std::function<void()> lost_;
    bool fired_ = false;
};

} // namespace tw::host
