/*
 * Defines the single module table that the shared library exports and the exported C function that
 * hands out its address. Each factory lambda makes the Qt Network, libzip or full updater form, so
 * a loader that finds the symbol by name gets all three.
 */
#include "Platform/Host/Network/NetworkModule.h"

#include "Platform/Host/Network/HostSoftwareUpdates.h"
#include "Platform/Host/Network/QtHttpClient.h"
#include "Platform/Host/Network/ZipFolderArchiver.h"

namespace {

const tw::host::NetworkModule module{
    .makeHttpClient = []() -> std::unique_ptr<tw::HttpClient> {
        return std::make_unique<tw::host::QtHttpClient>();
    },
    .makeFolderArchiver = []() -> std::unique_ptr<tw::FolderArchiver> {
        return std::make_unique<tw::host::ZipFolderArchiver>();
    },
    .makeSoftwareUpdates = [](tw::Dispatch& dispatch, tw::Dialogs& dialogs,
                              tw::ErrorSink log) -> std::unique_ptr<tw::SoftwareUpdateFramework> {
        // Only the folder and log are set, so extra certificates stay empty and the check interval
        // keeps its default.
        return std::make_unique<tw::host::HostSoftwareUpdates>(
            dispatch, dialogs,
            tw::host::HostSoftwareUpdates::Options{.folder = tw::host::HostSoftwareUpdates::defaultFolder(),
                                                   .log = std::move(log)});
    },
};

} // namespace

// extern "C" keeps the name unmangled and default visibility exports it, so a lookup by
// networkModuleSymbol finds it. The table has static storage, so the pointer stays valid while the
// library is loaded.
extern "C" __attribute__((visibility("default"))) const tw::host::NetworkModule* tonwell_network_module() {
    return &module;
}
