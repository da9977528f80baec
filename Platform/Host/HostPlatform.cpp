#include "HostPlatform.h"

namespace tw::host {

HostPlatform::HostPlatform(const std::string& domain, ErrorSink errors)
    : errors_(std::move(errors)),
      store_(PlistFileStore::defaultFolder(), domain, [this](const std::string& m) { reportError(m); }) {}

void HostPlatform::start() {
    distributed_ = std::make_unique<DBusDistributedNotificationCenter>(
        QDBusConnection::sessionBus(), [this](const std::string& m) { reportError(m); });
    store_.synchronize();
}

void HostPlatform::reportError(const std::string& message) {
    if (errors_)
        errors_(message);
    else
        systemLog_.write(SystemLog::Level::error, bundle_.identifier().value_or("tonwell"), "core", message);
}

} // namespace tw::host
