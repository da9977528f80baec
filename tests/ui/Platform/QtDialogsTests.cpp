#include "Platform/Host/Widgets/QtDialogs.h"
#include "tests/support/TempDir.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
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

} // namespace
} // namespace tw::host
