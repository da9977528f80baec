#include "Platform/Host/Widgets/QtDialogs.h"
#include "Platform/Sim/VirtualClock.h"
#include "Platform/StandardUpdateDriver.h"
#include "tests/support/TempDir.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace tw::host {
namespace {

// Runs `act` on the modal dialog once it is up; the dialog call under test blocks until `act` ends it.
void whenModal(std::function<void(QWidget&)> act) {
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            timer->stop();
            timer->deleteLater();
            act(*modal);
        }
    });
    timer->start();
}

QPushButton* button(QWidget& dialog, const QString& title) {
    for (auto* b : dialog.findChildren<QPushButton*>())
        if (b->text() == title)
            return b;
    return nullptr;
}

QStringList labels(QWidget& dialog) {
    QStringList out;
    for (auto* label : dialog.findChildren<QLabel*>())
        if (!label->text().isEmpty())
            out << label->text();
    return out;
}

// Buttons answer by their place in the alert; Escape takes "Cancel", or the single "OK" of a plain alert.
TEST(QtDialogs, AlertsShowTheirTextsAndAnswerWithTheButtonsPlace) {
    QtDialogs dialogs;
    Alert alert{AlertStyle::informational, "Move?", "It must live there.", {"Move", "Not Now", "Cancel"}};
    QStringList seen;
    whenModal([&](QWidget& box) {
        seen = labels(box);
        ASSERT_NE(button(box, "Not Now"), nullptr);
        button(box, "Not Now")->click();
    });
    EXPECT_EQ(dialogs.runAlert(alert).button, 1u);
    EXPECT_TRUE(seen.contains("Move?"));
    EXPECT_TRUE(seen.contains("It must live there."));

    whenModal([](QWidget& box) { QTest::keyClick(&box, Qt::Key_Escape); });
    EXPECT_EQ(dialogs.runAlert(alert).button, 2u);

    whenModal([](QWidget& box) {
        ASSERT_NE(button(box, "OK"), nullptr);
        QTest::keyClick(&box, Qt::Key_Escape);
    });
    EXPECT_EQ(dialogs.runAlert({AlertStyle::warning, "Failed", "", {}}).button, 0u);
}

// The report form hands back what was typed, untouched, with the button that ended it.
TEST(QtDialogs, ReportFormReturnsItsTextsAndButton) {
    QtDialogs dialogs;
    ReportForm form{{AlertStyle::informational,
                     "Report a Problem",
                     "Describe what happened.",
                     {"Send Report", "Save to File…", "Cancel"}},
                    "Your email, if you'd like a reply"};
    QString placeholder;
    whenModal([&](QWidget& dialog) {
        auto* note = dialog.findChild<QPlainTextEdit*>();
        auto* email = dialog.findChild<QLineEdit*>();
        ASSERT_TRUE(note && email);
        EXPECT_EQ(dialog.focusWidget(), note); // the note takes the keys first
        QAccessibleInterface* access = QAccessible::queryAccessibleInterface(&dialog);
        EXPECT_EQ(access->role(), QAccessible::Dialog);
        EXPECT_EQ(access->text(QAccessible::Name), "Report a Problem");
        placeholder = email->placeholderText();
        QTest::keyClicks(note, " it crackled ");
        email->setText("me@example.com");
        QDir().mkpath(TW_BINARY_DIR "/pictures");
        dialog.grab().save(TW_BINARY_DIR "/pictures/report-form.png");
        button(dialog, "Save to File…")->click();
    });
    EXPECT_EQ(dialogs.runReportForm(form), (ReportFormAnswer{1, " it crackled ", "me@example.com"}));
    EXPECT_EQ(placeholder, "Your email, if you'd like a reply");

    whenModal([](QWidget& dialog) { button(dialog, "Cancel")->click(); });
    EXPECT_EQ(dialogs.runReportForm(form).button, 2u);
}

// Like the system's own, the dialogs take the appearance they open in: a dark one shows light text on a dark
// window and in its fields, not the light look of a plain widget.
TEST(QtDialogs, DialogsShowInTheAppearanceTheyOpenIn) {
    bool dark = false;
    QtDialogs dialogs([&dark] { return dark; });
    const ReportForm form{{AlertStyle::informational, "Report a Problem", "Describe it.", {"Send", "Cancel"}},
                          "Your email"};
    for (const bool inDark : {false, true}) {
        SCOPED_TRACE(inDark ? "dark" : "light");
        dark = inDark;
        QImage picture;
        QPalette note;
        whenModal([&](QWidget& dialog) {
            picture = dialog.grab().toImage();
            note = dialog.findChild<QPlainTextEdit*>()->palette();
            if (inDark)
                picture.save(TW_BINARY_DIR "/pictures/report-form-dark.png");
            button(dialog, "Cancel")->click();
        });
        dialogs.runReportForm(form);
        ASSERT_FALSE(picture.isNull());
        // The window's colour, at its edge.
        EXPECT_EQ(QColor(picture.pixel(2, 2)).lightnessF() < 0.5, inDark);
        EXPECT_EQ(note.color(QPalette::Base).lightnessF() < 0.5, inDark);
        EXPECT_EQ(note.color(QPalette::Text).lightnessF() > 0.5, inDark);

        QImage alert;
        whenModal([&](QWidget& box) {
            alert = box.grab().toImage();
            QTest::keyClick(&box, Qt::Key_Escape);
        });
        dialogs.runAlert({AlertStyle::warning, "Failed", "", {}});
        EXPECT_EQ(QColor(alert.pixel(2, 2)).lightnessF() < 0.5, inDark);
    }
}

// The save panel proposes the name and answers with the chosen path, or none when cancelled.
TEST(QtDialogs, SavePanelAnswersWithThePathOrNone) {
    QtDialogs dialogs;
    test::TempDir dir;
    auto wanted = dir.path() / "report.zip";
    QString proposed;
    whenModal([&](QWidget& widget) {
        auto& dialog = dynamic_cast<QFileDialog&>(widget);
        proposed = dialog.findChild<QLineEdit*>("fileNameEdit")->text();
        dialog.setDirectory(QString::fromStdString(dir.path().string()));
        dialog.selectFile(QString::fromStdString(wanted.string()));
        QMetaObject::invokeMethod(&dialog, "accept");
    });
    EXPECT_EQ(dialogs.runSavePanel({"Save Report", "Tonwell report.zip", ContentType::zip}), wanted);
    EXPECT_EQ(proposed, "Tonwell report.zip");

    whenModal([](QWidget& dialog) { dynamic_cast<QDialog&>(dialog).reject(); });
    EXPECT_EQ(dialogs.runSavePanel({"Save Report", "r.zip", ContentType::zip}), std::nullopt);
}

QList<QWidget*> progressWindows() {
    QList<QWidget*> out;
    for (auto* w : QApplication::topLevelWidgets())
        if (w->objectName() == "progress" && w->isVisible())
            out << w;
    return out;
}

void savePicture(QWidget& widget, const QString& name) {
    QDir().mkpath(TW_BINARY_DIR "/pictures");
    EXPECT_TRUE(widget.grab().save(TW_BINARY_DIR "/pictures/" + name + ".png"));
}

// The progress window shows its texts and how far the work got without blocking, and closes when
// released; a screen reader hears what the bar measures.
TEST(QtDialogs, ProgressWindowFollowsTheWorkAndClosesWhenReleased) {
    QtDialogs dialogs;
    auto window = dialogs.showProgress({"Updating Tonwell", "Checking for updates…", std::nullopt});
    ASSERT_EQ(progressWindows().size(), 1);
    QWidget* dialog = progressWindows().front();
    ASSERT_NE(dialog, nullptr);
    auto* bar = dialog->findChild<QProgressBar*>();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->maximum(), 0); // busy: nothing known yet
    EXPECT_TRUE(labels(*dialog).contains("Checking for updates…"));

    window->update({"Updating Tonwell", "Downloading Tonwell 1.6…", 0.4});
    EXPECT_TRUE(labels(*dialog).contains("Downloading Tonwell 1.6…"));
    EXPECT_DOUBLE_EQ(double(bar->value()) / bar->maximum(), 0.4);
    auto* accessible = QAccessible::queryAccessibleInterface(bar);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::ProgressBar);
    EXPECT_EQ(accessible->text(QAccessible::Name), "Downloading Tonwell 1.6…");
    savePicture(*dialog, "update-progress");

    QPointer<QWidget> alive(dialog);
    window.reset();
    EXPECT_TRUE(alive.isNull());
}

// The update framework's standard driver, shown with these dialogs: the offer answers with the button
// pressed, progress gives way to the result.
TEST(QtDialogs, TheUpdateDriverOffersShowsProgressAndTellsTheResult) {
    sim::VirtualClock clock;
    QtDialogs dialogs;
    struct Gentle : UpdateUserDriverDelegate {
        bool supportsGentleScheduledUpdateReminders() const override { return true; }
    } delegate;
    StandardUpdateDriver driver(clock, dialogs, delegate);

    std::optional<bool> install;
    QStringList offer;
    whenModal([&](QWidget& box) {
        offer = labels(box);
        savePicture(box, "update-offer");
        button(box, "Install Update")->click();
    });
    driver.offerUpdate("1.6", true, [&](bool yes) { install = yes; });
    EXPECT_EQ(install, std::nullopt); // never within the call
    clock.advance(0);
    EXPECT_EQ(install, true);
    EXPECT_TRUE(offer.contains("A new version of Tonwell is available"));
    EXPECT_TRUE(offer.contains("Tonwell 1.6 is available. Install it now? It runs from the next start."));

    driver.showProgress("Installing Tonwell 1.6…", std::nullopt);
    EXPECT_EQ(progressWindows().size(), 1);

    QStringList result;
    whenModal([&](QWidget& box) {
        result = labels(box);
        savePicture(box, "update-result");
        QTest::keyClick(&box, Qt::Key_Return);
    });
    driver.showOutcome(UpdateUserDriver::Outcome::installed,
                       "Tonwell 1.6 is installed and runs from the next start.", true);
    EXPECT_TRUE(progressWindows().empty());
    clock.advance(0);
    EXPECT_TRUE(result.contains("Tonwell has been updated"));
    EXPECT_TRUE(result.contains("Tonwell 1.6 is installed and runs from the next start."));
}

} // namespace
} // namespace tw::host
