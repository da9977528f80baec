#include "HostPlatform.h"

#include <QCoreApplication>
#include <clocale>

namespace tw::host {

HostPlatform::HostPlatform(const std::string& domain, ErrorSink errors)
    : errors_(errors ? std::move(errors) : ErrorSink([this](const std::string& line) {
          systemLog_.write(SystemLog::Level::error, bundle_.identifier().value_or("tonwell"), "core", line);
      })),
      store_(PlistFileStore::defaultFolder(), domain, errors_), coalesced_(store_, dispatch_) {
    // Qt has set the C library's locale from the environment; under a locale with a decimal comma
    // libplist would write 1.5 as "1,5" and read "1.5" back as 1. Numbers stay in the C form.
    std::setlocale(LC_NUMERIC, "C");
}

void HostPlatform::start(const std::string& confirmWith) {
    auto bus = QDBusConnection::sessionBus();
    if (auto name = bundle_.identifier();
        name && bus.isConnected() && !bus.registerService(QString::fromStdString(*name)))
        errors_("bus name " + *name + " is held by another process");
    DBusCenterOptions options;
    options.confirmWith = confirmWith;
    distributed_ = std::make_unique<DBusDistributedNotificationCenter>(bus, errors_, options);
    flushing_ = std::make_unique<FlushBeforePost>(*distributed_, coalesced_);
    if (bus.isConnected())
        quitRequests_ = std::make_unique<DBusQuitRequests>(
            bus, [] { QCoreApplication::quit(); }, errors_);
    store_.synchronize();
}

} // namespace tw::host
