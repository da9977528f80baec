#pragma once

#include "Platform/Dialogs.h"
#include "Platform/Dispatch.h"
#include "Platform/ErrorSink.h"
#include "Platform/SoftwareUpdater.h"

#include <QList>
#include <QSslCertificate>
#include <filesystem>

namespace tw::host {

// The real software-update framework. Its updater reads the feed (see UpdateFeed.h) over https only,
// offers a build newer than the installed one (with the standard driver's dialogs), downloads the archive
// into a private folder, verifies its Ed25519 signature against the bundle's public key before unpacking
// anything, unpacks it beside the running bundle and swaps it in. The running copy is left untouched when any
// step fails; each failure is one "updates: …" line.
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
    };

    // `dispatch` (the main queue) must outlive the updaters, `dialogs` the drivers, which show with them.
    HostSoftwareUpdates(Dispatch& dispatch, Dialogs& dialogs, Options options);

    std::unique_ptr<UpdateUserDriver> makeStandardUserDriver(const Bundle& hostBundle,
                                                             UpdateUserDriverDelegate& delegate) override;
    std::unique_ptr<SoftwareUpdater> makeUpdater(const Bundle& hostBundle, const Bundle& applicationBundle,
                                                 UpdateUserDriver& driver) override;

    // "$XDG_CACHE_HOME/tonwell/Updates" (~/.cache/tonwell/Updates).
    static std::filesystem::path defaultFolder();

private:
    Dispatch& dispatch_;
    Dialogs& dialogs_;
    Options options_;
};

} // namespace tw::host
