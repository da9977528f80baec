#pragma once

#include "Platform/Dialogs.h"

#include <deque>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace tw::sim {

// The simulated Mac's dialogs. A test queues the user's next answers (per kind of dialog, taken in order)
// and reads back every dialog shown, with all its texts.
//
// A dialog shown with no answer queued for it, or whose queued button title it does not have, is left
// the way a user leaves it without choosing: an alert by its last button (its "Cancel", "Not Now" or
// single "OK"), the report form by its last button with empty texts, a save panel cancelled. Each such
// dialog is also listed in `unanswered()`, so a test can insist that nothing came unexpected.
class SimDialogs : public Dialogs {
public:
    // Dialogs
    AlertAnswer runAlert(const Alert& alert) override;
    ReportFormAnswer runReportForm(const ReportForm& form) override;
    std::optional<std::filesystem::path> runSavePanel(const SavePanel& panel) override;
    // The window must not outlive this.
    std::unique_ptr<ProgressWindow> showProgress(const Progress& progress) override;

    // --- Steering face ---
    // The next alert is answered with the button of this title.
    void answerAlert(std::string button) { alertAnswers_.push_back(std::move(button)); }
    // The next report form is answered with this button and these texts.
    void answerReportForm(std::string button, std::string note = {}, std::string email = {}) {
        formAnswers_.push_back({std::move(button), std::move(note), std::move(email)});
    }
    // The next save panel chooses this destination, or is cancelled with none.
    void answerSavePanel(std::optional<std::filesystem::path> destination) {
        saveAnswers_.push_back(std::move(destination));
    }

    // --- Record face ---
    using Shown = std::variant<Alert, ReportForm, SavePanel, Progress>;
    // Every dialog shown, in order; a progress window once for its opening and again for each update.
    const std::vector<Shown>& shown() const { return shown_; }
    // Only the alerts, in order (the report form not among them).
    std::vector<Alert> alerts() const;
    std::vector<SavePanel> savePanels() const;
    // How many progress windows are on screen.
    int openProgressWindows() const { return openProgress_; }
    // A line for each dialog that found no fitting answer queued: its message or title.
    const std::vector<std::string>& unanswered() const { return unanswered_; }
    // Answers queued but never used.
    std::size_t pendingAnswers() const {
        return alertAnswers_.size() + formAnswers_.size() + saveAnswers_.size();
    }

private:
    struct FormAnswer {
        std::string button;
        std::string note;
        std::string email;
    };
    // The index of the wanted button, or none (noted as unanswered) when there is no such answer or button.
    std::optional<std::size_t> pick(const Alert& alert, const std::optional<std::string>& wanted);

    std::deque<std::string> alertAnswers_;
    std::deque<FormAnswer> formAnswers_;
    std::deque<std::optional<std::filesystem::path>> saveAnswers_;
    std::vector<Shown> shown_;
    std::vector<std::string> unanswered_;
    int openProgress_ = 0;
};

} // namespace tw::sim
