#pragma once

#include "Platform/SoftwareUpdater.h"

#include <memory>

namespace tw {

class Bundle;

// The agent's software updates: the one updater, made on first use unless the bundle carries no usable
// public key (then updates are off for the life of the process), its start at the end of start-up, and
// the automatic-download switch and the user's check for the status panel and the about window.
// Main thread only.
class Updates {
public:
    // Answers the standard user driver: scheduled updates are announced gently.
    class DriverDelegate : public UpdateUserDriverDelegate {
    public:
        bool supportsGentleScheduledUpdateReminders() const override { return true; }
    };

    // `framework` and `bundle` (the main bundle) must outlive this.
    Updates(SoftwareUpdateFramework& framework, const Bundle& bundle);
    Updates(const Updates&) = delete;
    Updates& operator=(const Updates&) = delete;

    // The updater, or null when updates are off. The first call decides which.
    SoftwareUpdater* updater();
    // Starts the updater; nothing when updates are off. Called once, last in start-up.
    void start();
    // The updater's automatic-download setting; false when updates are off.
    bool installsAutomatically();
    // Logged even when updates are off.
    void setInstallsAutomatically(bool value);

    // The public-key entry counts exactly this many characters.
    static constexpr std::size_t publicKeyLength = 44;

private:
    SoftwareUpdateFramework& framework_;
    const Bundle& bundle_;
    DriverDelegate driverDelegate_;
    bool decided_ = false;
    std::unique_ptr<UpdateUserDriver> driver_;
    std::unique_ptr<SoftwareUpdater> updater_;
};

} // namespace tw
