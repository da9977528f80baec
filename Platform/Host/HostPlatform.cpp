/*
 * Builds the program's platform services in member order. The error sink comes first, since the
 * plist store takes it, then the store that the coalescing store wraps with the dispatch. start
 * then joins the session bus: it listens for quit and reopen requests and claims the bundle
 * identifier's bus name. It also makes the distributed notification center, wrapped so that each
 * post first hands on the coalesced writes, and then reads the defaults domain.
 */
#include "HostPlatform.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusReply>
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

bool HostPlatform::claimName(NameTaken whenTaken) {
    auto bus = QDBusConnection::sessionBus();
    auto name = bundle_.identifier();
    if (!name || !bus.isConnected())
        return true;
    // Whoever sees the name appear may ask to quit at once: the object answering it is there first.
    listenForRequests();
    // A later call returns the first answer without asking the bus again.
    if (nameOwned_ || queued_)
        return nameOwned_;
    const auto service = QString::fromStdString(*name);
    if (whenTaken == NameTaken::report) {
        // Plain registration fails at once when another process holds the name.
        nameOwned_ = bus.registerService(service);
        return nameOwned_;
    }
    // DontAllowReplacement keeps another copy from taking the name over once this one holds it; a
    // queued copy gets the name when its owner lets go.
    QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply = bus.interface()->registerService(
        service, QDBusConnectionInterface::QueueService, QDBusConnectionInterface::DontAllowReplacement);
    nameOwned_ = reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered;
    queued_ = reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceQueued;
    if (queued_) {
        systemLog_.write(SystemLog::Level::info, *name, "core",
                         "bus name " + *name + " is held by another process; this copy waits in line for it");
        DBusApplicationRequests::announceQueued(bus, *name);
    }
    return nameOwned_;
}

std::optional<std::string> HostPlatform::reopenOwner() {
    auto name = bundle_.identifier();
    if (!name)
        return "the program has no identifier";
    return DBusApplicationRequests::requestReopen(QDBusConnection::sessionBus(), *name);
}

void HostPlatform::listenForRequests() {
    auto bus = QDBusConnection::sessionBus();
    if (!requests_ && bus.isConnected())
        requests_ = std::make_unique<DBusApplicationRequests>(
            bus, [] { QCoreApplication::quit(); }, errors_);
}

void HostPlatform::start(const std::string& confirmWith, NameTaken whenTaken) {
    auto bus = QDBusConnection::sessionBus();
    listenForRequests();
    // A queued copy is not an error. Neither is a missing bus or identifier, since claimName then
    // answers true.
    if (!claimName(whenTaken) && !queued_)
        errors_("bus name " + bundle_.identifier().value_or("") + " is held by another process");
    DBusCenterOptions options;
    options.confirmWith = confirmWith;
    distributed_ = std::make_unique<DBusDistributedNotificationCenter>(bus, errors_, options);
    flushing_ = std::make_unique<FlushBeforePost>(*distributed_, coalesced_);
    store_.synchronize();
}

void HostPlatform::onReopen(std::function<void()> reopen) {
    // Until requests_ exists, the handler is dropped. requests_ is made by start, or by claimName,
    // once a session bus is connected.
    if (requests_)
        requests_->setReopen(std::move(reopen));
}

} // namespace tw::host
