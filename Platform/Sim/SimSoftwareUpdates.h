#pragma once

#include "Platform/SoftwareUpdater.h"

#include <optional>
#include <string>
#include <vector>

namespace tw::sim {

// The simulated software-update framework. Its updaters check their bundle's configuration at start as
// the real one does (a key that is not a 32-byte Base64 key, a missing or non-https feed address fail
// with the real descriptions) and may be told to fail their next start. They record every call; checks
// and installs are not simulated.
class SimSoftwareUpdates : public SoftwareUpdateFramework {
public:
    std::unique_ptr<UpdateUserDriver> makeStandardUserDriver(const Bundle& hostBundle,
                                                             UpdateUserDriverDelegate& delegate) override;
    std::unique_ptr<SoftwareUpdater> makeUpdater(const Bundle& hostBundle, const Bundle& applicationBundle,
                                                 UpdateUserDriver& driver) override;

    // --- Steering face ---
    // The next start of an updater fails with this description.
    void failNextStart(std::string description) { nextStartFailure_ = std::move(description); }

    // --- Record face ---
    enum class Call { makeStandardUserDriver, makeUpdater, start, setAutomaticDownloads, checkForUpdates };
    const std::vector<Call>& calls() const { return calls_; }
    // The automatic-downloads setting, as the framework persists it.
    bool automaticDownloads() const { return automaticDownloads_; }
    // What the last driver's delegate answered when asked about gentle reminders, or none.
    std::optional<bool> gentleReminders() const { return gentleReminders_; }

private:
    class Driver;
    class Updater;

    std::optional<std::string> nextStartFailure_;
    std::vector<Call> calls_;
    bool automaticDownloads_ = false;
    std::optional<bool> gentleReminders_;
};

} // namespace tw::sim
