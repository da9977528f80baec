/*
 * Makes the process's one updater lazily: the first call to `updater()` checks that the bundle's
 * info carries a public key of exactly `publicKeyLength` characters and only then builds the user
 * driver and the updater; every other method goes through `updater()` and does nothing, or answers
 * false, when it returned null.
 */
#include "Services/Updates.h"

#include "Core/Log.h"
#include "Platform/Bundle.h"

#include <algorithm>

namespace tw {

namespace {
// Characters, not bytes: a UTF-8 continuation byte does not start one.
std::size_t characterCount(const std::string& text) {
    // Counts every byte not of the form 10xxxxxx, so a two-byte character such as "é" counts once.
    return static_cast<std::size_t>(std::count_if(
        text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

bool carriesPublicKey(const Bundle& bundle) {
    auto key = bundle.infoValue(SoftwareUpdateFramework::publicKeyKey);
    return key && key->asString() && characterCount(*key->asString()) == Updates::publicKeyLength;
}
} // namespace

Updates::Updates(SoftwareUpdateFramework& framework, const Bundle& bundle)
    : framework_(framework), bundle_(bundle) {}

SoftwareUpdater* Updates::updater() {
    if (!decided_) {
        // Set before the check, so a bundle without a key is judged and logged only once.
        decided_ = true;
        if (!carriesPublicKey(bundle_)) {
            Log::info("updates: off, no public key for the update framework in this build");
        } else {
            driver_ = framework_.makeStandardUserDriver(bundle_, driverDelegate_);
            updater_ = framework_.makeUpdater(bundle_, bundle_, *driver_);
        }
    }
    return updater_.get();
}

void Updates::start() {
    auto* u = updater();
    if (!u)
        return;
    if (auto failure = u->start()) {
        Log::error("updates: could not start: " + *failure);
        return;
    }
    Log::info("updates: checking " + u->feedURL().value_or("?"));
}

bool Updates::installsAutomatically() {
    auto* u = updater();
    return u && u->automaticallyDownloadsUpdates();
}

void Updates::setInstallsAutomatically(bool value) {
    if (auto* u = updater())
        u->setAutomaticallyDownloadsUpdates(value);
    Log::info(std::string("updates: install automatically ") + (value ? "on" : "off"));
}

} // namespace tw
