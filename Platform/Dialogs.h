#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tw {

// How an alert presents itself: the icon and the weight it is given.
enum class AlertStyle { informational, warning, critical };

// A modal alert: a message, an informative text below it and its buttons in order. The first button is
// the default (Return); with no buttons the alert has the system's single "OK" button.
struct Alert {
    AlertStyle style = AlertStyle::warning;
    std::string message;
    std::string informativeText;
    std::vector<std::string> buttons;
    // False for what the user did not ask for: shown without taking the front or the keyboard.
    bool inFront = true;
    bool operator==(const Alert&) const = default;
};

// Which button ended an alert: its index in `Alert::buttons` (0 for the single "OK" when there are none).
struct AlertAnswer {
    std::size_t button = 0;
    bool operator==(const AlertAnswer&) const = default;
};

// An alert that also asks for a note (several lines of plain text) and an e-mail address (one line).
struct ReportForm {
    Alert alert;
    std::string emailPlaceholder;
    bool operator==(const ReportForm&) const = default;
};

// The button that ended the form and the two texts as the user left them (untrimmed).
struct ReportFormAnswer {
    std::size_t button = 0;
    std::string note;
    std::string email;
    bool operator==(const ReportFormAnswer&) const = default;
};

// The file types a save panel may allow.
enum class ContentType { zip };

// A panel asking where to save a new file.
struct SavePanel {
    std::string title;
    std::string suggestedName;
    ContentType contentType = ContentType::zip;
    bool operator==(const SavePanel&) const = default;
};

// Work under way: a message, a text saying what happens now, and how far it got (from 0 to 1; none while
// that is not known).
struct Progress {
    std::string message;
    std::string text;
    std::optional<double> fraction;
    bool operator==(const Progress&) const = default;
};

// A progress window on screen; it closes when released.
class ProgressWindow {
public:
    virtual ~ProgressWindow() = default;
    virtual void update(const Progress& progress) = 0;
};

// Dialogs of the agent. The progress window stays up without blocking; every other call activates the
// application, shows the dialog and returns when the user has answered. Main thread only.
class Dialogs {
public:
    virtual ~Dialogs() = default;
    virtual AlertAnswer runAlert(const Alert& alert) = 0;
    virtual ReportFormAnswer runReportForm(const ReportForm& form) = 0;
    // The chosen destination, or none when the user cancelled.
    virtual std::optional<std::filesystem::path> runSavePanel(const SavePanel& panel) = 0;
    // Shows `progress` in front and returns at once.
    virtual std::unique_ptr<ProgressWindow> showProgress(const Progress& progress) = 0;
};

} // namespace tw
