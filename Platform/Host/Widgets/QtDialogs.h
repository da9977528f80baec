#pragma once

#include "Platform/Dialogs.h"

#include <functional>

namespace tw::host {

// The dialogs as Qt Widgets: a message box for alerts, a small dialog with the two fields for the report
// form, the desktop's file dialog for saving, each run modally and brought to the front first (an alert
// the user did not ask for waits behind); a small window with a progress bar that does not block.
// Like the system's own, they follow the system's appearance: `dark` says whether it is dark now.
class QtDialogs : public Dialogs {
public:
    explicit QtDialogs(std::function<bool()> dark = {}) : dark_(std::move(dark)) {}
    AlertAnswer runAlert(const Alert& alert) override;
    ReportFormAnswer runReportForm(const ReportForm& form) override;
    std::optional<std::filesystem::path> runSavePanel(const SavePanel& panel) override;
    std::unique_ptr<ProgressWindow> showProgress(const Progress& progress) override;

private:
    std::function<bool()> dark_;
};

} // namespace tw::host
