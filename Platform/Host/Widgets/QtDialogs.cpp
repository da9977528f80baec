/*
 * Shows alerts, the report form, the save panel and progress windows as Qt widgets. Each run
 * method builds a local dialog, colours it with applySystemLook using the dark_ callback when one
 * is set, brings it up with bringToFront or showBehind, and blocks in exec until the user answers;
 * the answer becomes a button index. Titles default to a single OK, and escapeIndex chooses the
 * index that counts as the way out, both for Escape and for a dialog closed without a click.
 * Progress windows are shown without modality and live as long as the returned object.
 */
#include "Platform/Host/Widgets/QtDialogs.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPalette>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

namespace tw::host {

namespace {

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

// Guarantees at least one title, which front() and size() - 1 later rely on.
std::vector<std::string> titles(const Alert& alert) {
    return alert.buttons.empty() ? std::vector<std::string>{"OK"} : alert.buttons;
}

QMessageBox::Icon icon(AlertStyle style) {
    switch (style) {
    case AlertStyle::informational:
        return QMessageBox::Information;
    case AlertStyle::warning:
        return QMessageBox::Warning;
    case AlertStyle::critical:
        return QMessageBox::Critical;
    }
    // A style value outside the listed ones shows no icon.
    return QMessageBox::NoIcon;
}

// Escape picks "Cancel" when there is one, else the last button: the way out of the dialog.
std::size_t escapeIndex(const std::vector<std::string>& buttons) {
    for (std::size_t i = 0; i < buttons.size(); ++i)
        if (buttons[i] == "Cancel")
            return i;
    // Never called with an empty list since titles fills one in; e.g. {"Save", "Don't Save"} gives
    // 1.
    return buttons.size() - 1;
}

// The system's window, control and text colours in the appearance the dialog shows in.
void applySystemLook(QWidget& dialog, bool dark) {
    // Starts from the style's standard palette, which the light appearance uses unchanged.
    QPalette palette = QApplication::style()->standardPalette();
    if (dark) {
        // Dark: fixed greys for surfaces and translucent white text, fainter for disabled text and
        // placeholders.
        const QColor text(255, 255, 255, 217), faint(255, 255, 255, 64);
        palette.setColor(QPalette::Window, QColor(50, 50, 50));
        palette.setColor(QPalette::Base, QColor(30, 30, 30));
        palette.setColor(QPalette::AlternateBase, QColor(40, 40, 40));
        palette.setColor(QPalette::Button, QColor(80, 80, 80));
        palette.setColor(QPalette::Light, QColor(100, 100, 100));
        palette.setColor(QPalette::Midlight, QColor(90, 90, 90));
        palette.setColor(QPalette::Mid, QColor(40, 40, 40));
        palette.setColor(QPalette::Dark, QColor(30, 30, 30));
        palette.setColor(QPalette::Shadow, QColor(0, 0, 0));
        for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::BrightText})
            palette.setColor(role, text);
        for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
            palette.setColor(QPalette::Disabled, role, faint);
        palette.setColor(QPalette::PlaceholderText, faint);
        palette.setColor(QPalette::Highlight, QColor(10, 132, 255));
        palette.setColor(QPalette::HighlightedText, Qt::white);
        palette.setColor(QPalette::ToolTipBase, QColor(50, 50, 50));
        palette.setColor(QPalette::ToolTipText, text);
    }
    dialog.setPalette(palette);
}

// An agent has no window of its own in front: the dialog must come to the front by itself. Modal before it
// shows, so that `exec` keeps it modal.
void bringToFront(QWidget& dialog) {
    // Flags are set before show, because changing window flags on a visible widget hides it again.
    dialog.setWindowFlag(Qt::WindowStaysOnTopHint);
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.show();
    dialog.raise();
    dialog.activateWindow();
}

// What the user did not ask for waits behind the window in front, without taking the keyboard.
void showBehind(QWidget& dialog) {
    // Shown without taking focus, yet still application modal once exec runs.
    dialog.setAttribute(Qt::WA_ShowWithoutActivating);
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.show();
}

class QtProgressWindow : public ProgressWindow {
public:
    // The labels and bar are owned by dialog_ through the layout, so the raw pointers stay valid
    // for this object's lifetime; the first update fills them before the window shows.
    QtProgressWindow(const Progress& progress, bool dark) {
        applySystemLook(dialog_, dark);
        dialog_.setObjectName(QStringLiteral("progress"));
        dialog_.setWindowTitle(qs(progress.message));
        // Closing it hides it; the work goes on.
        dialog_.setWindowFlag(Qt::WindowStaysOnTopHint);
        auto* layout = new QVBoxLayout(&dialog_);
        message_ = new QLabel;
        QFont bold = message_->font();
        bold.setBold(true);
        message_->setFont(bold);
        layout->addWidget(message_);
        text_ = new QLabel;
        text_->setWordWrap(true);
        layout->addWidget(text_);
        bar_ = new QProgressBar;
        bar_->setFixedWidth(300);
        bar_->setTextVisible(false);
        layout->addWidget(bar_);
        update(progress);
        dialog_.show();
        dialog_.raise();
        dialog_.activateWindow();
    }

    void update(const Progress& progress) override {
        message_->setText(qs(progress.message));
        text_->setText(qs(progress.text));
        bar_->setAccessibleName(qs(progress.text));
        // A fraction is clamped and scaled: 0.4237 gives 423, 1.5 gives 1000, -0.2 gives 0.
        constexpr int steps = 1000;
        if (progress.fraction) {
            bar_->setRange(0, steps);
            bar_->setValue(static_cast<int>(std::clamp(*progress.fraction, 0.0, 1.0) * steps));
        } else {
            // A busy bar: nothing known yet.
            bar_->setRange(0, 0);
        }
    }

private:
    QDialog dialog_;
    QLabel* message_;
    QLabel* text_;
    QProgressBar* bar_;
};

} // namespace

// Buttons keep their order and index; the first is the default. Escape and a close without a click
// both answer escapeIndex.
AlertAnswer QtDialogs::runAlert(const Alert& alert) {
    QMessageBox box;
    box.setIcon(icon(alert.style));
    box.setText(qs(alert.message));
    box.setInformativeText(qs(alert.informativeText));
    auto buttons = titles(alert);
    std::vector<QPushButton*> pushButtons;
    for (const auto& title : buttons)
        pushButtons.push_back(box.addButton(qs(title), QMessageBox::ActionRole));
    box.setDefaultButton(pushButtons.front());
    box.setEscapeButton(pushButtons[escapeIndex(buttons)]);
    applySystemLook(box, dark_ && dark_());
    if (alert.inFront)
        bringToFront(box);
    else
        showBehind(box);
    box.exec();
    // The clicked button is matched by pointer back to its position in the titles.
    for (std::size_t i = 0; i < pushButtons.size(); ++i)
        if (box.clickedButton() == pushButtons[i])
            return {i};
    return {escapeIndex(buttons)};
}

ReportFormAnswer QtDialogs::runReportForm(const ReportForm& form) {
    QDialog dialog;
    dialog.setWindowTitle(qs(form.alert.message));
    auto* layout = new QVBoxLayout(&dialog);

    auto* message = new QLabel(qs(form.alert.message));
    QFont bold = message->font();
    bold.setBold(true);
    message->setFont(bold);
    layout->addWidget(message);
    auto* informative = new QLabel(qs(form.alert.informativeText));
    informative->setWordWrap(true);
    informative->setFixedWidth(360);
    layout->addWidget(informative);

    auto* note = new QPlainTextEdit;
    note->setFixedSize(360, 96);
    note->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    layout->addWidget(note);
    layout->addSpacing(10);
    auto* email = new QLineEdit;
    email->setFixedSize(360, 24);
    email->setPlaceholderText(qs(form.emailPlaceholder));
    layout->addWidget(email);

    // As on the Mac, the first (default) button sits on the right.
    auto buttons = titles(form.alert);
    // Starts at the way out, so closing the window without a click answers that index.
    std::size_t chosen = escapeIndex(buttons);
    auto* row = new QHBoxLayout;
    row->addStretch();
    // Added from last to first, so {"Send", "Cancel"} lays out as Cancel then Send; each click
    // still records its original index.
    for (std::size_t i = buttons.size(); i-- > 0;) {
        auto* button = new QPushButton(qs(buttons[i]));
        // Auto-default is off so only button 0 reacts to Return.
        button->setAutoDefault(false);
        if (i == 0)
            button->setDefault(true);
        // dialog and chosen are captured by reference, which holds because exec blocks in this
        // frame until a button ends it.
        QObject::connect(button, &QPushButton::clicked, &dialog, [&dialog, &chosen, i] {
            chosen = i;
            dialog.done(QDialog::Accepted);
        });
        row->addWidget(button);
    }
    layout->addLayout(row);

    applySystemLook(dialog, dark_ && dark_());
    bringToFront(dialog);
    // Focus is placed after bringToFront so typing goes straight into the note.
    note->setFocus();
    dialog.exec();
    // The note and email are returned whichever button ended the form.
    return {chosen, note->toPlainText().toStdString(), email->text().toStdString()};
}

std::optional<std::filesystem::path> QtDialogs::runSavePanel(const SavePanel& panel) {
    // Starts in the home folder with only zip archives listed; the default suffix adds ".zip" to a
    // name typed without one.
    QFileDialog dialog(nullptr, qs(panel.title), QDir::homePath(), QStringLiteral("Zip archive (*.zip)"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("zip"));
    dialog.selectFile(qs(panel.suggestedName));
    applySystemLook(dialog, dark_ && dark_());
    bringToFront(dialog);
    // Cancelled, or accepted with no file: no path.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return std::filesystem::path(dialog.selectedFiles().front().toStdString());
}

std::unique_ptr<ProgressWindow> QtDialogs::showProgress(const Progress& progress) {
    // The appearance is read once; a progress window keeps the colours it opened with.
    return std::make_unique<QtProgressWindow>(progress, dark_ && dark_());
}

} // namespace tw::host
