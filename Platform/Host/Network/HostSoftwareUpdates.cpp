/*
 * Builds the two update pieces the framework interface asks for. The standard user driver shows
 * its dialogs through the stored dispatch and dialogs. The updater gets both bundles, that driver,
 * the dispatch and the stored options. The default folder for the updater's files is derived from
 * the cache location.
 */
#include "HostSoftwareUpdates.h"

#include "HostSoftwareUpdater.h"
#include "Platform/StandardUpdateDriver.h"

#include <QStandardPaths>

namespace tw::host {

HostSoftwareUpdates::HostSoftwareUpdates(Dispatch& dispatch, Dialogs& dialogs, Options options)
    : dispatch_(dispatch), dialogs_(dialogs), options_(std::move(options)) {}

std::unique_ptr<UpdateUserDriver>
HostSoftwareUpdates::makeStandardUserDriver(const Bundle&, UpdateUserDriverDelegate& delegate) {
    return std::make_unique<StandardUpdateDriver>(dispatch_, dialogs_, delegate);
}

std::unique_ptr<SoftwareUpdater> HostSoftwareUpdates::makeUpdater(const Bundle& hostBundle,
                                                                  const Bundle& applicationBundle,
                                                                  UpdateUserDriver& driver) {
    return std::make_unique<HostSoftwareUpdater>(hostBundle, applicationBundle, driver, dispatch_, options_);
}

std::filesystem::path HostSoftwareUpdates::defaultFolder() {
    auto cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation).toStdString();
    // If Qt finds no writable cache location, it returns an empty string, and the result is a
    // relative path resolved against the working directory.
    return std::filesystem::path(cache) / "tonwell" / "Updates";
}

} // namespace tw::host
