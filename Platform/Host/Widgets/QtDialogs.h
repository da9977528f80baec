#pragma once

#include "Platform/Dialogs.h"

namespace tw::host {

// The dialogs as Qt Widgets: a message box for alerts, a small dialog with the two fields for the report
// form, the desktop's file dialog for saving. Each runs modally and is brought to the front first.
class QtDialogs : public Dialogs {
public:
    AlertAnswer runAlert(const Alert& alert) override;
    ReportFormAnswer runReportForm(const ReportForm& form) override;
    std::optional<std::filesystem::path> runSavePanel(const SavePanel& panel) override;
};

} // namespace tw::host
