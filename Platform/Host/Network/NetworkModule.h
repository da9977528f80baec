#pragma once

#include "Platform/Dialogs.h"
#include "Platform/Dispatch.h"
#include "Platform/ErrorSink.h"
#include "Platform/FolderArchiver.h"
#include "Platform/HttpClient.h"
#include "Platform/SoftwareUpdater.h"

#include <memory>

namespace tw::host {

// What the network module makes: the real forms that need Qt Network, libzip or libcrypto. The agent
// loads the module (see LazyNetwork.h) only when one of them is first used, so that it does not load
// those libraries before its first paint. Plain C++ types only cross: both sides are one build.
struct NetworkModule {
    std::unique_ptr<HttpClient> (*makeHttpClient)();
    std::unique_ptr<FolderArchiver> (*makeFolderArchiver)();
    // With the updater's default folder; its drivers show their dialogs with `dialogs`; `log` gives each
    // failure line.
    std::unique_ptr<SoftwareUpdateFramework> (*makeSoftwareUpdates)(Dispatch& dispatch, Dialogs& dialogs,
                                                                    ErrorSink log);
};

// The module's one entry point; its name is `networkModuleSymbol`.
using NetworkModuleEntry = const NetworkModule* (*)();
inline constexpr const char* networkModuleSymbol = "tonwell_network_module";

} // namespace tw::host
