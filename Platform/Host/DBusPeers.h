#pragma once

#include <QDBusConnection>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QObject;

namespace tw::host::DBusPeers {

// Asks the bus daemon, without blocking, for the Unix user of the connection `uniqueName`. `answer` runs on
// `owner`'s thread with it, or with none when unknown, and never after `owner` is destroyed.
void askUnixUser(QDBusConnection bus, QObject* owner, const std::string& uniqueName,
                 std::function<void(std::optional<unsigned>)> answer);

// The connections that own `name` now, the primary owner first, then those queued for it; asked of the
// bus daemon and waited for. Empty when nobody owns it or the daemon does not answer.
std::vector<std::string> owners(QDBusConnection bus, const std::string& name);

// The process id of a connection; none when the daemon does not know it.
std::optional<unsigned> processID(QDBusConnection bus, const std::string& uniqueName);

} // namespace tw::host::DBusPeers
