/*
 * Implements the simulated dialogs: each run method first records the dialog in `shown_`, then
 * takes the front answer queued for its kind, consuming it even if it does not fit. Alerts and
 * report forms resolve their answer through `pick`, falling back to the index of the last title
 * from `titles`. Progress windows keep `openProgress_` in step with their own lifetime.
 */
#include "Platform/Sim/SimDialogs.h"

#include <algorithm>

namespace tw::sim {

namespace {
const char* const okTitle = "OK";

// A dialog without buttons is treated as a single "OK", so the fallback index is 0; with
// {"Remove", "Cancel"} it is 1.
std::vector<std::string> titles(const Alert& alert) {
    return alert.buttons.empty() ? std::vector<std::string>{okTitle} : alert.buttons;
}
} // namespace

std::optional<std::size_t> SimDialogs::pick(const Alert& alert, const std::optional<std::string>& wanted) {
    auto buttons = titles(alert);
    if (!wanted) {
        unanswered_.push_back("no answer for \"" + alert.message + "\"");
        return std::nullopt;
    }
    // Exact title match; with duplicate titles the first one wins.
    auto it = std::find(buttons.begin(), buttons.end(), *wanted);
    if (it == buttons.end()) {
        unanswered_.push_back("no button \"" + *wanted + "\" in \"" + alert.message + "\"");
        return std::nullopt;
    }
    return static_cast<std::size_t>(it - buttons.begin());
}

AlertAnswer SimDialogs::runAlert(const Alert& alert) {
    shown_.emplace_back(alert);
    std::optional<std::string> wanted;
    if (!alertAnswers_.empty()) {
        wanted = std::move(alertAnswers_.front());
        alertAnswers_.pop_front();
    }
    // The queued answer is already used up when it names a missing button, so the next alert gets
    // the next one.
    return {pick(alert, wanted).value_or(titles(alert).size() - 1)};
}

ReportFormAnswer SimDialogs::runReportForm(const ReportForm& form) {
    shown_.emplace_back(form);
    std::optional<FormAnswer> answer;
    if (!formAnswers_.empty()) {
        answer = std::move(formAnswers_.front());
        formAnswers_.pop_front();
    }
    auto button = pick(form.alert, answer ? std::optional(answer->button) : std::nullopt);
    if (!button)
        return {titles(form.alert).size() - 1, {}, {}};
    // A button is only picked when an answer was queued, so `answer` holds a value here.
    return {*button, std::move(answer->note), std::move(answer->email)};
}

std::optional<std::filesystem::path> SimDialogs::runSavePanel(const SavePanel& panel) {
    shown_.emplace_back(panel);
    // A queued empty destination counts as an answer, a cancel, and is not listed as unanswered.
    if (saveAnswers_.empty()) {
        unanswered_.push_back("no answer for the save panel \"" + panel.suggestedName + "\"");
        return std::nullopt;
    }
    auto answer = std::move(saveAnswers_.front());
    saveAnswers_.pop_front();
    return answer;
}

std::unique_ptr<ProgressWindow> SimDialogs::showProgress(const Progress& progress) {
    class Window : public ProgressWindow {
    public:
        // The count rises with each window made and falls when it is destroyed, which is why a
        // window must not outlive its owner.
        explicit Window(SimDialogs& owner) : owner_(owner) { ++owner_.openProgress_; }
        ~Window() override { --owner_.openProgress_; }
        void update(const Progress& progress) override { owner_.shown_.emplace_back(progress); }

    private:
        SimDialogs& owner_;
    };
    shown_.emplace_back(progress);
    return std::make_unique<Window>(*this);
}

std::vector<Alert> SimDialogs::alerts() const {
    std::vector<Alert> out;
    for (const auto& dialog : shown_)
        if (const auto* alert = std::get_if<Alert>(&dialog))
            out.push_back(*alert);
    return out;
}

std::vector<SavePanel> SimDialogs::savePanels() const {
    std::vector<SavePanel> out;
    for (const auto& dialog : shown_)
        if (const auto* panel = std::get_if<SavePanel>(&dialog))
            out.push_back(*panel);
    return out;
}

} // namespace tw::sim
