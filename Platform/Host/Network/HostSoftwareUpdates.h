#pragma once

#include "Platform/Dispatch.h"
#include "Platform/ErrorSink.h"
#include "Platform/SoftwareUpdater.h"

#include <QList>
#include <QSslCertificate>
#include <filesystem>
#include <functional>

namespace tw::host {

// The real software-update framework. Its updater reads the feed (see UpdateFeed.h) over https only,
// offers a build newer than the running one, downloads the archive into a private folder, verifies its
// Ed25519 signature against the bundle's public key before unpacking anything, unpacks it beside the
// running bundle and swaps it in. The running copy is left untouched when any step fails; each failure
// is one "updates: …" line.
class HostSoftwareUpdates : public SoftwareUpdateFramework {
public:
    struct Options {
        // The updater's own folder, kept private (0700): downloads and its persisted settings.
        std::filesystem::path folder = {};
        // Certificates trusted beside the system's, for a private update server.
        QList<QSslCertificate> extraCertificates = {};
        // Between background checks; the first runs at start.
        double checkInterval = 24 * 3600;
        // Gives each failure line.
        ErrorSink log = {};
        // How the driver asks whether to install `version` (`gentle`: a scheduled check's offer, to be
        // announced without a window in front). Without one, what the user asked for is installed and a
        // scheduled offer waits for the user's next check.
        std::function<void(const std::string& version, bool userInitiated, bool gentle,
                           std::function<void(bool)>)>
            offer = {};
        // How the driver shows an outcome; without one nothing beyond the log line is shown.
        std::function<void(UpdateUserDriver::Outcome, const std::string& text, bool userInitiated)> show = {};
    };

    // `dispatch` (the main queue) must outlive the updaters.
    HostSoftwareUpdates(Dispatch& dispatch, Options options);

    std::unique_ptr<UpdateUserDriver> makeStandardUserDriver(const Bundle& hostBundle,
                                                             UpdateUserDriverDelegate& delegate) override;
    std::unique_ptr<SoftwareUpdater> makeUpdater(const Bundle& hostBundle, const Bundle& applicationBundle,
                                                 UpdateUserDriver& driver) override;

    // "$XDG_CACHE_HOME/tonwell/Updates" (~/.cache/tonwell/Updates).
    static std::filesystem::path defaultFolder();

private:
    Dispatch& dispatch_;
    Options options_;
};

} // namespace tw::host
