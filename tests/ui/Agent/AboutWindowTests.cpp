/*
 * Checks the about window, which is built over a simulated bundle and a virtual clock. `AboutRig`
 * gives the window a predicate that says whether an updater exists and a callback that counts
 * update checks. The tests show the window and find its widgets by object name. They check its
 * title, its accessibility role, its size, its version text, that it is reused after a close and
 * the check-for-updates button. The render is saved as an image so it can be looked at.
 */
#include "Platform/Sim/SimBundle.h"
#include "Platform/Sim/VirtualClock.h"
#include "UI/AboutWindow.h"
#include "Verdel/Appearance.h"
#include "Verdel/VDKitFonts.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <gtest/gtest.h>

namespace tw::test {
namespace {

// The bundle and the clock are declared before `about`, so both already exist when `about`'s
// initializer takes them. The lambdas capture `this`, so a later change to `updater` is seen when
// the window asks for it.
struct AboutRig {
    sim::SimBundle bundle{"com.marbleford.tonwell",
                          {{"CFBundleShortVersionString", "0.1.0"},
                           {"CFBundleVersion", "1"},
                           {AboutWindow::websiteKey, "https://example.org/tonwell"}}};
    sim::VirtualClock clock;
    bool updater = true;
    // Counts each call of the second callback, which the check-for-updates button triggers.
    int checks = 0;
    AboutWindow about{bundle, clock, [this] { return updater; }, [this] { ++checks; }};

    // Gives an empty string when the window is not built yet or has no version label, so a failing
    // check reports text instead of crashing.
    QString version() const {
        auto* label = about.window()->findChild<QLabel*>("vdAboutVersion");
        return label ? label->text() : QString();
    }
};

TEST(AboutWindow, IsBuiltOnceAndShowsTheVersionAndTheUpdateCheck) {
    VDKitFonts::registerFonts(TW_SOURCE_DIR "/Resources");
    AboutRig rig;
    // The window does not exist until the first `show`.
    EXPECT_EQ(rig.about.window(), nullptr);
    rig.about.show();
    QWidget* first = rig.about.window();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->windowTitle(), "About Tonwell");
    // A screen reader announces the window by its role and title.
    QAccessibleInterface* windowAccess = QAccessible::queryAccessibleInterface(first);
    ASSERT_TRUE(windowAccess);
    EXPECT_EQ(windowAccess->role(), QAccessible::Window);
    EXPECT_EQ(windowAccess->text(QAccessible::Name), "About Tonwell");
    EXPECT_EQ(first->size(), QSize(460, 380));
    // The short version, then the build number in parentheses: "0.1.0" and "1" give "0.1.0 (1)".
    // On failure the actual text is printed.
    EXPECT_NE(rig.version().indexOf("0.1.0 (1)"), -1) << rig.version().toStdString();

    // Closing hides; the next showing reuses the window.
    first->close();
    rig.about.show();
    EXPECT_EQ(rig.about.window(), first);
    EXPECT_TRUE(first->isVisible());

    auto* check = first->findChild<QAbstractButton*>("vdAboutCheckForUpdates");
    ASSERT_NE(check, nullptr);
    check->click();
    EXPECT_EQ(rig.checks, 1);
    EXPECT_NE(first->findChild<QWidget*>("vdAboutWebsite"), nullptr);

    // The image has twice the pixels with a device pixel ratio of 2, so `render` draws at double
    // scale. The test checks only that the file was saved.
    QImage image(first->size() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    first->render(&image);
    QDir().mkpath(TW_BINARY_DIR "/pictures");
    EXPECT_TRUE(image.save(TW_BINARY_DIR "/pictures/agent-about-window.png"));
}

TEST(AboutWindow, WithoutVersionsOrUpdaterShowsEmptyParenthesesAndNoCheck) {
    sim::SimBundle bundle{"com.marbleford.tonwell", {}};
    // With neither version key, the text is an empty version, a space and empty parentheses.
    EXPECT_EQ(AboutWindow::versionText(bundle), " ()");
    // A number under the build key is not read as text, so the result does not change.
    bundle.setInfoValue("CFBundleVersion", std::int64_t(7)); // not text: nothing
    EXPECT_EQ(AboutWindow::versionText(bundle), " ()");

    AboutRig rig;
    // This is set before the first `show`, so the predicate answers false when the window is built
    // and no check button is made.
    rig.updater = false;
    rig.about.show();
    EXPECT_EQ(rig.about.window()->findChild<QWidget*>("vdAboutCheckForUpdates"), nullptr);
}

} // namespace
} // namespace tw::test
