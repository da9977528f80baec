/*
 * Hands out a driver and updaters whose actions only write to the owning SimSoftwareUpdates: each
 * call is appended to `calls_` and the automatic-downloads setting lives there. The owner must
 * outlive every updater, which keeps references to it and to the host bundle. An updater's start
 * fails first with a pending one-shot failure, then with the problem found when its configuration
 * was read, else succeeds.
 */
#include "SimSoftwareUpdates.h"

#include "Platform/Bundle.h"
#include "Platform/UpdateConfiguration.h"

#include <utility>

namespace tw::sim {

class SimSoftwareUpdates::Driver : public UpdateUserDriver {
public:
    // Declines every offer at once by replying false; progress and outcomes are dropped.
    void offerUpdate(const std::string&, bool, std::function<void(bool)> reply) override { reply(false); }
    void showProgress(const std::string&, std::optional<double>) override {}
    void showOutcome(Outcome, const std::string&, bool) override {}
};

class SimSoftwareUpdates::Updater : public SoftwareUpdater {
public:
    Updater(SimSoftwareUpdates& owner, const Bundle& host) : owner_(owner), host_(host) {}

    std::optional<std::string> start() override {
        // The call is logged even when start then fails.
        owner_.calls_.push_back(Call::start);
        // std::exchange empties the one-shot failure, so only the next start of any updater fails,
        // and it wins over a configuration problem.
        if (auto failure = std::exchange(owner_.nextStartFailure_, std::nullopt))
            return failure;
        // The variant holds a description string when reading the configuration failed.
        if (auto* problem = std::get_if<std::string>(&configuration_))
            return *problem;
        return std::nullopt;
    }
    std::optional<std::string> feedURL() const override {
        auto value = host_.infoValue(SoftwareUpdateFramework::feedURLKey);
        // A missing key, a non-string value and an empty string all count as no feed address.
        if (!value || !value->asString() || value->asString()->empty())
            return std::nullopt;
        return *value->asString();
    }
    bool automaticallyDownloadsUpdates() const override { return owner_.automaticDownloads_; }
    // Stored on the owner, so a later updater reads the same setting.
    void setAutomaticallyDownloadsUpdates(bool value) override {
        owner_.calls_.push_back(Call::setAutomaticDownloads);
        owner_.automaticDownloads_ = value;
    }
    void checkForUpdates() override { owner_.calls_.push_back(Call::checkForUpdates); }

private:
    SimSoftwareUpdates& owner_;
    // Must stay declared before `configuration_`, whose initializer reads it.
    const Bundle& host_;
    // Read when the updater is made, as the real one reads its bundle once.
    std::variant<UpdateConfiguration, std::string> configuration_ = UpdateConfiguration::read(host_);
};

std::unique_ptr<UpdateUserDriver>
SimSoftwareUpdates::makeStandardUserDriver(const Bundle&, UpdateUserDriverDelegate& delegate) {
    calls_.push_back(Call::makeStandardUserDriver);
    // Overwritten by each new driver, so it reflects the last delegate asked.
    gentleReminders_ = delegate.supportsGentleScheduledUpdateReminders();
    return std::make_unique<Driver>();
}

std::unique_ptr<SoftwareUpdater> SimSoftwareUpdates::makeUpdater(const Bundle& hostBundle, const Bundle&,
                                                                 UpdateUserDriver&) {
    calls_.push_back(Call::makeUpdater);
    return std::make_unique<Updater>(*this, hostBundle);
}

} // namespace tw::sim
