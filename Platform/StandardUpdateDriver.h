#pragma once

#include "Platform/Dialogs.h"
#include "Platform/Dispatch.h"
#include "Platform/SoftwareUpdater.h"

#include <memory>

namespace tw {

// The update framework's own dialogs, shown with the agent's dialogs: the offer of a newer version, the
// progress of a check, download and installation the user waits for, and how it ended. An offer or
// outcome the user did not ask for (a scheduled check) waits behind the window in front when the delegate
// wants gentle reminders. Main thread.
class StandardUpdateDriver : public UpdateUserDriver {
public:
    static constexpr const char* progressMessage = "Updating Tonwell";

    // `dispatch`, `dialogs` and `delegate` must outlive it.
    StandardUpdateDriver(Dispatch& dispatch, Dialogs& dialogs, UpdateUserDriverDelegate& delegate);

    void offerUpdate(const std::string& version, bool userInitiated,
                     std::function<void(bool)> reply) override;
    void showProgress(const std::string& text, std::optional<double> fraction) override;
    void showOutcome(Outcome outcome, const std::string& text, bool userInitiated) override;

    // The alerts it shows.
    static Alert offer(const std::string& version);
    static Alert outcome(Outcome outcome, const std::string& text);

private:
    // Shows `alert` once the caller's work has returned: a modal alert must not run inside a network
    // reply's handler.
    void later(Alert alert, std::function<void(AlertAnswer)> answered);

    Dispatch& dispatch_;
    Dialogs& dialogs_;
    UpdateUserDriverDelegate& delegate_;
    std::unique_ptr<ProgressWindow> progress_;
    LifetimeToken token_;
};

} // namespace tw
