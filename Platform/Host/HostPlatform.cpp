#include "HostPlatform.h"

namespace tw::host {

HostPlatform::HostPlatform(const std::string& domain, ErrorSink errors)
    : errors_(errors ? std::move(errors) : ErrorSink([this](const std::string& line) {
          systemLog_.write(SystemLog::Level::error, bundle_.identifier().value_or("tonwell"), "core", line);
      })),
      store_(PlistFileStore::defaultFolder(), domain, errors_) {}

void HostPlatform::start() {
    distributed_ =
        std::make_unique<DBusDistributedNotificationCenter>(QDBusConnection::sessionBus(), errors_);
    store_.synchronize();
}

} // namespace tw::host
