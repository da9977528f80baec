#include "Platform/Host/LazyNetwork.h"

#include <dlfcn.h>

namespace tw::host {

namespace {

std::string unavailable(const NetworkModuleLoader& loader) {
    return "the network module could not be loaded: " + loader.failure();
}

// What a framework without its module hands out: a driver with nothing to show and an updater that does
// not start.
class AbsentDriver : public UpdateUserDriver {
public:
    // Declines every offer at once.
    void offerUpdate(const std::string&, bool, std::function<void(bool)> reply) override { reply(false); }
    void showProgress(const std::string&, std::optional<double>) override {}
    void showOutcome(Outcome, const std::string&, bool) override {}
};

class AbsentUpdater : public SoftwareUpdater {
public:
    explicit AbsentUpdater(std::string failure) : failure_(std::move(failure)) {}
    // The updater never starts and returns the load failure as its reason.
    std::optional<std::string> start() override { return failure_; }
    std::optional<std::string> feedURL() const override { return std::nullopt; }
    bool automaticallyDownloadsUpdates() const override { return false; }
    void setAutomaticallyDownloadsUpdates(bool) override {}
    void checkForUpdates() override {}

private:
    std::string failure_;
};

} // namespace

NetworkModuleLoader::NetworkModuleLoader(std::filesystem::path file) : file_(std::move(file)) {}

// A loaded module is returned from then on. After a failure, each call tries `dlopen` again.
const NetworkModule* NetworkModuleLoader::module() {
    if (module_)
        return module_;
    // RTLD_LOCAL: its copies of our own code resolve to themselves, not to the program's. Never unloaded:
    // what it made may be released late, and the libraries it brought keep their state until the end.
    void* handle = ::dlopen(file_.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        // The loader's error text, or just the file path when none is given.
        const char* error = ::dlerror();
        failure_ = error ? error : file_.string();
        return nullptr;
    }
    // A missing entry symbol, or an entry that returns null, counts as failure, and the library is
    // closed again.
    auto entry = reinterpret_cast<NetworkModuleEntry>(::dlsym(handle, networkModuleSymbol));
    module_ = entry ? entry() : nullptr;
    if (!module_) {
        failure_ = file_.string() + " has no " + networkModuleSymbol;
        ::dlclose(handle);
        return nullptr;
    }
    // A success after earlier failures leaves no stale reason.
    failure_.clear();
    return module_;
}

void LazyHttpClient::send(HttpRequest request, Completion completion) {
    if (!client_) {
        if (auto* module = loader_.module()) {
            client_ = module->makeHttpClient();
        } else {
            // Never within this call.
            dispatch_.async([completion = std::move(completion), error = unavailable(loader_)] {
                completion(HttpResponse{.error = error, .status = std::nullopt, .body = {}});
            });
            return;
        }
    }
    client_->send(std::move(request), std::move(completion));
}

std::optional<std::string> LazyFolderArchiver::zipFolder(const std::filesystem::path& folder,
                                                         const std::filesystem::path& zip) {
    if (!archiver_) {
        auto* module = loader_.module();
        if (!module)
            return unavailable(loader_);
        // Made once and reused for every later archive.
        archiver_ = module->makeFolderArchiver();
    }
    return archiver_->zipFolder(folder, zip);
}

// While the module is missing, `framework_` stays null and the next request tries loading again.
SoftwareUpdateFramework* LazySoftwareUpdates::framework() {
    if (!framework_)
        if (auto* module = loader_.module())
            framework_ = module->makeSoftwareUpdates(dispatch_, dialogs_, log_);
    return framework_.get();
}

std::unique_ptr<UpdateUserDriver>
LazySoftwareUpdates::makeStandardUserDriver(const Bundle& hostBundle, UpdateUserDriverDelegate& delegate) {
    if (auto* f = framework())
        return f->makeStandardUserDriver(hostBundle, delegate);
    return std::make_unique<AbsentDriver>();
}

std::unique_ptr<SoftwareUpdater> LazySoftwareUpdates::makeUpdater(const Bundle& hostBundle,
                                                                  const Bundle& applicationBundle,
                                                                  UpdateUserDriver& driver) {
    if (auto* f = framework())
        return f->makeUpdater(hostBundle, applicationBundle, driver);
    return std::make_unique<AbsentUpdater>(unavailable(loader_));
}

} // namespace tw::host
