#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tw::host {

// Asks the bus daemon, without blocking, which Unix user runs the connection `uniqueName`; `answer` runs
// on `owner`'s thread with the user, or with none when the daemon does not know. Nothing is answered once
// `owner` is gone.
void askUnixUser(QDBusConnection bus, const QString& uniqueName, QObject* owner,
                 std::function<void(std::optional<unsigned>)> answer);

// The connections that own `name` now, the primary owner first, then those queued for it; asked of the
// bus daemon and waited for. Empty when nobody owns it or the daemon does not answer.
std::vector<std::string> nameOwners(QDBusConnection bus, const std::string& name);

// The process id of a connection, asked and waited for; none when the daemon does not know it.
std::optional<unsigned> processOf(QDBusConnection bus, const std::string& uniqueName);

} // namespace tw::host
