#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tw::host {

// The connections that own `name` now, the primary owner first, then those queued for it; asked of the
// bus daemon and waited for, at most 2 s. Empty when nobody owns it or the daemon does not answer. Only for
// a program's start; a running program asks without blocking (below).
std::vector<std::string> nameOwners(QDBusConnection bus, const std::string& name);

// Questions to the bus daemon, asked without blocking: each `answer` runs later on `owner`'s thread, and
// nothing is answered once `owner` is gone.

// Which Unix user runs the connection `uniqueName`; none when the daemon does not know.
void askUnixUser(QDBusConnection bus, const QString& uniqueName, QObject* owner,
                 std::function<void(std::optional<unsigned>)> answer);

// The process id of the connection `uniqueName`; none when the daemon does not know it.
void askProcessID(QDBusConnection bus, const QString& uniqueName, QObject* owner,
                  std::function<void(std::optional<unsigned>)> answer);

// The connections that own `name`, the primary owner first, then those queued for it; empty when nobody
// owns it or the daemon does not answer.
void askNameOwners(QDBusConnection bus, const QString& name, QObject* owner,
                   std::function<void(std::vector<std::string>)> answer);

} // namespace tw::host
