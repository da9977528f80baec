#include "HostSoftwareUpdates.h"

#include "HostSoftwareUpdater.h"

#include <QStandardPaths>

namespace tw::host {

namespace {
class StandardUserDriver : public UpdateUserDriver {
public:
    StandardUserDriver(UpdateUserDriverDelegate& delegate, const HostSoftwareUpdates::Options& options)
        : delegate_(delegate), offer_(options.offer), show_(options.show) {}

    void offerUpdate(const std::string& version, bool userInitiated,
                     std::function<void(bool)> reply) override {
        bool gentle = !userInitiated && delegate_.supportsGentleScheduledUpdateReminders();
        if (offer_)
            offer_(version, userInitiated, gentle, std::move(reply));
        else
            reply(userInitiated);
    }
    void showOutcome(Outcome outcome, const std::string& text, bool userInitiated) override {
        if (show_)
            show_(outcome, text, userInitiated);
    }

private:
    UpdateUserDriverDelegate& delegate_;
    decltype(HostSoftwareUpdates::Options::offer) offer_;
    decltype(HostSoftwareUpdates::Options::show) show_;
};
} // namespace

HostSoftwareUpdates::HostSoftwareUpdates(Dispatch& dispatch, Options options)
    : dispatch_(dispatch), options_(std::move(options)) {}

std::unique_ptr<UpdateUserDriver>
HostSoftwareUpdates::makeStandardUserDriver(const Bundle&, UpdateUserDriverDelegate& delegate) {
    return std::make_unique<StandardUserDriver>(delegate, options_);
}

std::unique_ptr<SoftwareUpdater> HostSoftwareUpdates::makeUpdater(const Bundle& hostBundle,
                                                                  const Bundle& applicationBundle,
                                                                  UpdateUserDriver& driver) {
    return std::make_unique<HostSoftwareUpdater>(hostBundle, applicationBundle, driver, dispatch_, options_);
}

std::filesystem::path HostSoftwareUpdates::defaultFolder() {
    auto cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation).toStdString();
    return std::filesystem::path(cache) / "tonwell" / "Updates";
}

} // namespace tw::host
