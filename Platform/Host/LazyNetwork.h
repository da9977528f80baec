#pragma once

#include "Platform/Dialogs.h"
#include "Platform/Dispatch.h"
#include "Platform/ErrorSink.h"
#include "Platform/FolderArchiver.h"
#include "Platform/Host/Network/NetworkModule.h"
#include "Platform/HttpClient.h"
#include "Platform/SoftwareUpdater.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace tw::host {

// Loads the network module from `file` on the first `module()` call and keeps it loaded. Main thread.
class NetworkModuleLoader {
public:
    static constexpr const char* fileName = "libtonwell-network.so";

    explicit NetworkModuleLoader(std::filesystem::path file);
    NetworkModuleLoader(const NetworkModuleLoader&) = delete;
    NetworkModuleLoader& operator=(const NetworkModuleLoader&) = delete;

    // The module; none when it cannot be loaded, and `failure()` says why (asked again at the next call).
    const NetworkModule* module();
    const std::string& failure() const { return failure_; }
    bool loaded() const { return module_ != nullptr; }

private:
    std::filesystem::path file_;
    const NetworkModule* module_ = nullptr;
    std::string failure_;
};

// The HTTP client of the module, made on the first request. Without the module every request ends with
// a transport error that says why.
class LazyHttpClient : public HttpClient {
public:
    // `loader` and `dispatch` must outlive the client.
    LazyHttpClient(NetworkModuleLoader& loader, Dispatch& dispatch) : loader_(loader), dispatch_(dispatch) {}
    void send(HttpRequest request, Completion completion) override;

private:
    NetworkModuleLoader& loader_;
    Dispatch& dispatch_;
    std::unique_ptr<HttpClient> client_;
};

// The folder archiver of the module, made on the first archive.
class LazyFolderArchiver : public FolderArchiver {
public:
    explicit LazyFolderArchiver(NetworkModuleLoader& loader) : loader_(loader) {}
    std::optional<std::string> zipFolder(const std::filesystem::path& folder,
                                         const std::filesystem::path& zip) override;

private:
    NetworkModuleLoader& loader_;
    std::unique_ptr<FolderArchiver> archiver_;
};

// The software-update framework of the module, made when the first driver or updater is asked for.
// Without the module the updater does not start, and says why.
class LazySoftwareUpdates : public SoftwareUpdateFramework {
public:
    // `loader`, `dispatch` and `dialogs` must outlive it and every driver and updater it makes.
    LazySoftwareUpdates(NetworkModuleLoader& loader, Dispatch& dispatch, Dialogs& dialogs, ErrorSink log)
        : loader_(loader), dispatch_(dispatch), dialogs_(dialogs), log_(std::move(log)) {}
    std::unique_ptr<UpdateUserDriver> makeStandardUserDriver(const Bundle& hostBundle,
                                                             UpdateUserDriverDelegate& delegate) override;
    std::unique_ptr<SoftwareUpdater> makeUpdater(const Bundle& hostBundle, const Bundle& applicationBundle,
                                                 UpdateUserDriver& driver) override;

private:
    SoftwareUpdateFramework* framework();

    NetworkModuleLoader& loader_;
    Dispatch& dispatch_;
    Dialogs& dialogs_;
    ErrorSink log_;
    std::unique_ptr<SoftwareUpdateFramework> framework_;
};

} // namespace tw::host
