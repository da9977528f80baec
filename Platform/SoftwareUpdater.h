#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tw {

class Bundle;

// The software-update framework: an updater bound to an application bundle checks a feed, downloads the
// newer build, verifies its signature against the public key in the bundle's information dictionary and
// installs it; a user driver shows the user what the updater does.
//
// The updater reads two entries of the information dictionary:
// - `publicKeyKey`: the Base64 text of the 32-byte Ed25519 key that signs the archives (44 characters);
// - `feedURLKey`: the https address of the feed.

// Answers the standard user driver's questions about the agent.
class UpdateUserDriverDelegate {
public:
    virtual ~UpdateUserDriverDelegate() = default;
    // Yes: an update found by a scheduled check is announced gently instead of by a window in front.
    virtual bool supportsGentleScheduledUpdateReminders() const = 0;
};

// What the updater tells the user: a newer build to install, and how a check or an installation ended.
class UpdateUserDriver {
public:
    enum class Outcome { upToDate, installed, failed };
    virtual ~UpdateUserDriver() = default;
    // A newer build `version` is available; `reply(true)` downloads and installs it. `userInitiated`
    // tells whether the user asked for the check.
    virtual void offerUpdate(const std::string& version, bool userInitiated,
                             std::function<void(bool)> reply) = 0;
    // Work under way that the user waits for: `text` says what, `fraction` how far (none: not known).
    // Ends with the next offer or outcome.
    virtual void showProgress(const std::string& text, std::optional<double> fraction) = 0;
    virtual void showOutcome(Outcome outcome, const std::string& text, bool userInitiated) = 0;
};

class SoftwareUpdater {
public:
    virtual ~SoftwareUpdater() = default;
    // None on success, after which the updater schedules its own background checks; else the error's
    // localised description.
    virtual std::optional<std::string> start() = 0;
    // The absolute address of the feed, or none.
    virtual std::optional<std::string> feedURL() const = 0;
    // Whether background checks download and install a newer build without asking. Persisted by the
    // framework.
    virtual bool automaticallyDownloadsUpdates() const = 0;
    virtual void setAutomaticallyDownloadsUpdates(bool value) = 0;
    // The check the user asked for; the user driver shows its progress and result.
    virtual void checkForUpdates() = 0;
};

class SoftwareUpdateFramework {
public:
    static constexpr const char* publicKeyKey = "UpdatePublicKey";
    static constexpr const char* feedURLKey = "UpdateFeedURL";

    virtual ~SoftwareUpdateFramework() = default;
    // The framework's own driver for `hostBundle`; `delegate` must outlive it.
    virtual std::unique_ptr<UpdateUserDriver> makeStandardUserDriver(const Bundle& hostBundle,
                                                                     UpdateUserDriverDelegate& delegate) = 0;
    // The updater of `applicationBundle`, reading its feed address and settings from `hostBundle`. The
    // bundles and `driver` must outlive it.
    virtual std::unique_ptr<SoftwareUpdater>
    makeUpdater(const Bundle& hostBundle, const Bundle& applicationBundle, UpdateUserDriver& driver) = 0;
};

} // namespace tw
