/*
 * Exercises FloatingPanel and its helpers under Qt's offscreen platform. fromAppKit turns
 * bottom-left-origin rectangles into Qt's top-left ones, and ScreenLocator picks the screen under
 * the mouse. Each panel style maps to its own window flags and traits. alpha fades run through the
 * panel's fade() animation, which tests drive by setting its current time. The last case checks
 * that losing activation closes a panel only when its traits ask for it.
 */
#include "Services/FloatingPanel.h"
#include "tests/ui/Agent/FloatingRig.h"

#include <QApplication>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

namespace tw::test {
namespace {

TEST(FloatingPanel, AppKitRectanglesInQtCoordinates) {
    struct Case {
        const char* what;
        QRect rect;
        QRect container;
        QRect expected;
    };
    const Case cases[] = {
        {"at the bottom left", {0, 0, 10, 10}, {0, 0, 100, 50}, {0, 40, 10, 10}},
        {"a label in a 340 x 110 view", {20, 46, 300, 44}, {0, 0, 340, 110}, {20, 20, 300, 44}},
        {"filling the container", {0, 0, 340, 110}, {0, 0, 340, 110}, {0, 0, 340, 110}},
        {"10 below the top of a visible area",
         {20, 60, 100, 30},
         {1440, -200, 1920, 100},
         {1460, -190, 100, 30}},
        {"reaching above the container", {0, 90, 10, 20}, {0, 0, 10, 100}, {0, -10, 10, 20}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fromAppKit(c.rect, c.container), c.expected) << c.what;
}

// Containment is tested against each screen's full frame, so (10, 5), which is in the menu bar
// above the visible area's top of 25, still picks the main screen. A mouse on no screen falls back
// to the first screen listed, here sideDisplay. An empty list gives nullopt.
TEST(FloatingPanel, TheScreenWithTheMouse) {
    struct Case {
        const char* what;
        std::vector<ScreenLocator::Screen> screens;
        QPoint mouse;
        std::optional<ScreenLocator::Screen> expected;
    };
    const Case cases[] = {
        {"on the main screen", {mainDisplay, sideDisplay}, {700, 400}, mainDisplay},
        {"on the second screen", {mainDisplay, sideDisplay}, {2000, -100}, sideDisplay},
        {"in the menu bar: the frame counts, not the visible area",
         {mainDisplay, sideDisplay},
         {10, 5},
         mainDisplay},
        {"on no screen: the main one", {sideDisplay, mainDisplay}, {-50, -50}, sideDisplay},
        {"no screens", {}, {0, 0}, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FixedScreens(c.screens, c.mouse).screenWithMouse(), c.expected) << c.what;
    // Qt's own: the offscreen platform's one screen holds everything.
    QtScreenLocator qt;
    // QtScreenLocator reports Qt's screens, and its first frame matches the primary screen's
    // geometry.
    ASSERT_FALSE(qt.screens().empty());
    EXPECT_EQ(qt.screens().front().frame, QGuiApplication::primaryScreen()->geometry());
}

// The non-activating borderless style turns into frameless, stay-on-top and no-focus window flags,
// plus showing without activation. hidesOnDeactivate comes out true even though the traits here
// never set it.
TEST(FloatingPanel, WhatQtDoesAndWhatIsOnlyRecorded) {
    FloatingPanel::Traits status;
    status.level = FloatingPanel::statusLevel;
    status.acceptsFirstMouse = true;
    FloatingPanel card(FloatingPanel::Style::nonactivatingBorderless, status, QSize(300, 120));
    EXPECT_EQ(card.size(), QSize(300, 120));
    EXPECT_TRUE(card.nonActivating());
    EXPECT_TRUE(card.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(card.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(card.windowFlags() & Qt::WindowDoesNotAcceptFocus);
    EXPECT_TRUE(card.testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_TRUE(card.traits().acceptsFirstMouse);
    EXPECT_TRUE(card.traits().hidesOnDeactivate);

    // A titled closable panel with default traits keeps its frame and close button and does not
    // stay on top.
    FloatingPanel window(FloatingPanel::Style::titledClosable, {}, QSize(200, 100));
    EXPECT_FALSE(window.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_FALSE(window.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(window.windowFlags() & Qt::WindowCloseButtonHint);
}

// The offscreen platform blends no windows and warns at every opacity change; a shown card that fades
// there keeps its alpha value and prints nothing.
TEST(FloatingPanel, FadesQuietlyWhereWindowsAreNotBlended) {
    // The handler lambda must have no captures to convert to QtMessageHandler, so it can reach the
    // list only as a static, which is cleared in case the test runs again.
    static QStringList warnings;
    warnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& text) { warnings << text; });
    {
        // The panel lives in its own scope, so anything printed while it is destroyed is also
        // caught before the old handler returns.
        FloatingPanel panel(FloatingPanel::Style::nonactivatingBorderless, {}, QSize(100, 100));
        panel.orderFrontRegardless();
        panel.setAlphaValue(0.25);
        EXPECT_NEAR(panel.alphaValue(), 0.25, 0.001);
        panel.animateAlpha(1, 0.2);
        // Durations are given in seconds and run in milliseconds, so 200 is the end of a
        // 0.2-second fade.
        panel.fade().setCurrentTime(200);
        EXPECT_NEAR(panel.alphaValue(), 1, 0.001);
        panel.orderOut();
    }
    // Restoring the previous handler sends later Qt messages back where they went before.
    qInstallMessageHandler(previous);
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
}

TEST(FloatingPanel, Fades) {
    FloatingPanel panel(FloatingPanel::Style::nonactivatingBorderless, {}, QSize(100, 100));
    panel.setAlphaValue(0);
    int done = 0;
    panel.animateAlpha(1, 0.2, [&] { ++done; });
    EXPECT_EQ(panel.fade().duration(), 200);
    EXPECT_EQ(panel.fade().state(), QAbstractAnimation::Running);
    // Halfway through a 0 to 1 fade, the alpha reads about 0.5.
    panel.fade().setCurrentTime(100);
    EXPECT_NEAR(panel.alphaValue(), 0.5, 0.01);
    EXPECT_EQ(done, 0);
    // A new fade replaces the one under way, whose end never comes.
    int second = 0;
    // The new fade starts from the current 0.5, and the first fade's completion is dropped, so
    // done stays 0.
    panel.animateAlpha(0, 0.18, [&] { ++second; });
    EXPECT_NEAR(panel.fade().startValue().toReal(), 0.5, 0.01);
    panel.fade().setCurrentTime(180);
    EXPECT_NEAR(panel.alphaValue(), 0, 0.01);
    EXPECT_EQ(done, 0);
    EXPECT_EQ(second, 1);
    // No time: at once.
    panel.animateAlpha(1, 0, [&] { ++done; });
    EXPECT_NEAR(panel.alphaValue(), 1, 0.01);
    EXPECT_EQ(done, 1);
}

TEST(FloatingPanel, LosingTheActivationClosesOnlyAPanelThatClosesOnOutsideClicks) {
    // Both trait values run the same steps. Activating another widget takes activation away from
    // the panel, which then closes and fires onWillClose exactly once only when
    // closesOnOutsideClick is set.
    for (bool closes : {false, true}) {
        FloatingPanel::Traits traits;
        traits.closesOnOutsideClick = closes;
        FloatingPanel panel(FloatingPanel::Style::titledClosable, traits, QSize(100, 100));
        int willClose = 0;
        panel.onWillClose = [&] { ++willClose; };
        panel.makeKeyAndOrderFront();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&panel));
        QWidget other;
        other.show();
        other.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
        EXPECT_EQ(panel.isVisible(), !closes) << closes;
        EXPECT_EQ(willClose, closes ? 1 : 0) << closes;
    }
}

} // namespace
} // namespace tw::test
