#include "HostPlatform.h"

namespace tw::host {

// Both programs open the one shared domain file, whichever of them runs.
HostPlatform::HostPlatform(ErrorSink errors)
    : errors_(std::move(errors)),
      store_(PlistFileStore::defaultFolder(), domain, [this](const std::string& m) { report(m); }) {}

void HostPlatform::start() {
    distributed_ = std::make_unique<DBusDistributedNotificationCenter>(
        QDBusConnection::sessionBus(), [this](const std::string& m) { report(m); });
    store_.synchronize();
}

void HostPlatform::report(const std::string& message) {
    if (errors_)
        errors_(message);
    else
        systemLog_.write(SystemLog::Level::error, bundle_.identifier().value_or(domain), "core", message);
}

} // namespace tw::host
