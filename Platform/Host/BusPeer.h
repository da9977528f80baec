#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

namespace tw::host {

// Asks the bus daemon, without blocking, which Unix user runs the connection `uniqueName`; `answer` runs
// on `owner`'s thread with the user, or with none when the daemon does not know. Nothing is answered once
// `owner` is gone.
void askUnixUser(QDBusConnection bus, const QString& uniqueName, QObject* owner,
                 std::function<void(std::optional<unsigned>)> answer);

} // namespace tw::host
