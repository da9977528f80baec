/*
 * Turns the update framework's messages into dialogs. Offers and outcomes become alerts that run
 * later on the dispatch, and progress goes to a single progress dialog that is updated in place.
 * An alert comes to the front when the user asked for the check or the delegate declines gentle
 * reminders.
 */
#include "Platform/StandardUpdateDriver.h"

namespace tw {

StandardUpdateDriver::StandardUpdateDriver(Dispatch& dispatch, Dialogs& dialogs,
                                           UpdateUserDriverDelegate& delegate)
    : dispatch_(dispatch), dialogs_(dialogs), delegate_(delegate) {}

Alert StandardUpdateDriver::offer(const std::string& version) {
    return {AlertStyle::informational,
            "A new version of Tonwell is available",
            "Tonwell " + version + " is available. Install it now? It runs from the next start.",
            {"Install Update", "Not Now"}};
}

Alert StandardUpdateDriver::outcome(Outcome outcome, const std::string& text) {
    switch (outcome) {
    case Outcome::upToDate:
        return {AlertStyle::informational, "You're up to date", text, {}};
    case Outcome::installed:
        return {AlertStyle::informational, "Tonwell has been updated", text, {}};
    case Outcome::failed:
        // Failed, and any value not listed above, falls through to the warning alert.
        break;
    }
    return {AlertStyle::warning, "Tonwell could not be updated", text, {}};
}

void StandardUpdateDriver::later(Alert alert, std::function<void(AlertAnswer)> answered) {
    // Progress ends with the next offer or outcome, so its dialog goes before the alert is queued.
    progress_.reset();
    dispatch_.async([this, alive = token_.weak(), alert = std::move(alert), answered = std::move(answered)] {
        // The token check skips the alert if this driver was destroyed before the queued block
        // runs.
        if (LifetimeToken::alive(alive))
            answered(dialogs_.runAlert(alert));
    });
}

void StandardUpdateDriver::offerUpdate(const std::string& version, bool userInitiated,
                                       std::function<void(bool)> reply) {
    auto alert = offer(version);
    alert.inFront = userInitiated || !delegate_.supportsGentleScheduledUpdateReminders();
    // Button 0 is "Install Update", so only that answer replies true.
    later(std::move(alert), [reply = std::move(reply)](AlertAnswer answer) { reply(answer.button == 0); });
}

void StandardUpdateDriver::showProgress(const std::string& text, std::optional<double> fraction) {
    Progress progress{progressMessage, text, fraction};
    // The first call opens the dialog, and later calls update it until `later` resets it.
    if (progress_)
        progress_->update(progress);
    else
        progress_ = dialogs_.showProgress(progress);
}

void StandardUpdateDriver::showOutcome(Outcome result, const std::string& text, bool userInitiated) {
    auto alert = outcome(result, text);
    alert.inFront = userInitiated || !delegate_.supportsGentleScheduledUpdateReminders();
    later(std::move(alert), [](AlertAnswer) {});
}

} // namespace tw
