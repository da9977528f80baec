/*
 * Tests the status panel that opens under a menu-bar button, and the helper that hosts a view in a
 * window, on the offscreen platform's 800 by 800 screen. PanelRig builds a panel over resizable
 * SizedContent on a virtual clock, counts its onOpen and onClose calls, and gives it a fixed
 * button rect. Tests open and close the panel and check its geometry, the button's highlight and
 * the counts. Time moves only when a test advances the clock, so the quarter-second swallow of
 * reopenings can be checked at exact boundaries. The last test draws the panel into desktop scenes
 * in both appearances, checks pixels under the button and saves the sheet as a picture.
 */
#include "Platform/Sim/VirtualClock.h"
#include "Verdel/Appearance.h"
#include "Verdel/ContinuousCorners.h"
#include "Verdel/MarkGeometry.h"
#include "Verdel/VDApp.h"
#include "Verdel/VDColor.h"
#include "Verdel/VDKitFonts.h"
#include "Verdel/VDStatusPanel.h"
#include "Verdel/VDType.h"
#include "Verdel/VDWindow.h"

#include <QCloseEvent>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

namespace tw {
namespace {

// Content whose preferred size the test sets, as a panel's rows would change it.
class SizedContent : public QWidget {
public:
    // The ideal defaults to zero by zero, which the panel treats as no size reported yet (see the
    // first placement case).
    explicit SizedContent(QSize ideal = QSize(0, 0)) : ideal_(ideal) {}
    QSize sizeHint() const override { return ideal_; }
    // updateGeometry is what lets a shown panel hear of the new hint; tests run processEvents
    // afterwards before they check the panel's size.
    void setIdeal(QSize ideal) {
        ideal_ = ideal;
        updateGeometry();
    }

private:
    QSize ideal_;
};

// A status panel on a virtual clock, with a button and a record of its calls.
struct PanelRig {
    // The default button spans x 400 to 424, so its centre is 412 and a 300-wide panel centres at
    // 412 - 150 = 262.
    explicit PanelRig(QSize ideal = QSize(0, 0), QRect button = QRect(400, 0, 24, 22))
        : content(new SizedContent(ideal)), panel(content, clock), button(button) {
        // Counting the callbacks lets tests prove that a second close or a swallowed open reports
        // nothing.
        panel.onOpen = [this] { ++opens; };
        panel.onClose = [this] { ++closes; };
        // Nothing has closed the panel yet, but start well clear of time zero anyway.
        clock.advance(10);
    }

    // The panel's top-level window in screen coordinates, the frame every expected rect in the
    // tables uses.
    QRect geometry() const { return panel.window()->geometry(); }

    sim::VirtualClock clock;
    SizedContent* content;
    VDStatusPanel panel;
    VDFixedStatusButton button;
    int opens = 0;
    int closes = 0;
};

// The offscreen platform's one screen; the tables below are written against it.
QRect visibleArea() {
    return QGuiApplication::primaryScreen()->availableGeometry();
}

TEST(StatusPanel, PlacementUnderTheButton) {
    // Every expected rect assumes this screen, so a different offscreen size fails here first
    // rather than in each case.
    ASSERT_EQ(visibleArea(), QRect(0, 0, 800, 800));
    struct Case {
        const char* what;
        QRect button;
        QSize content;
        QRect expected;
    };
    // Top is the button's bottom plus 6: 0 + 22 + 6 = 28. Horizontally the panel centres on the
    // button and is then held 6 inside the screen: for the button at 766, 778 - 160 = 618 would
    // end at 938, so x becomes 800 - 6 - 320 = 474; at the left edge 12 - 160 is under 6, so x is
    // 6. Where both limits conflict, 800 - 6 - 795 = -1 wins over 6. Nothing limits the top, so a
    // button at y 780 gives 808; a 30-tall button gives 36.
    const Case cases[] = {
        {"no size reported yet: 300 x 200, centred, top 6 below",
         {400, 0, 24, 22},
         {0, 0},
         {262, 28, 300, 200}},
        {"the content's size, centred", {400, 0, 24, 22}, {320, 412}, {252, 28, 320, 412}},
        {"button 10 from the right edge: 6 inside", {766, 0, 24, 22}, {320, 200}, {474, 28, 320, 200}},
        {"button at the left edge: 6 inside", {0, 0, 24, 22}, {320, 200}, {6, 28, 320, 200}},
        {"wider than the screen less 12: the right side wins",
         {400, 0, 24, 22},
         {795, 100},
         {-1, 28, 795, 100}},
        {"a low button: not clamped vertically", {400, 780, 24, 22}, {300, 200}, {262, 808, 300, 200}},
        {"a taller button", {100, 0, 40, 30}, {300, 200}, {6, 36, 300, 200}},
    };
    for (const Case& c : cases) {
        // A fresh rig per case, so the counts and the swallow timer start over.
        PanelRig rig(c.content, c.button);
        rig.panel.open(&rig.button);
        EXPECT_TRUE(rig.panel.isShown()) << c.what;
        EXPECT_EQ(rig.geometry(), c.expected) << c.what;
        EXPECT_TRUE(rig.button.highlighted()) << c.what;
        EXPECT_EQ(rig.opens, 1) << c.what;
    }
}

TEST(StatusPanel, ContentSizeReportsMoveAShownPanelAndWaitForTheNextOpeningWhenHidden) {
    PanelRig rig;
    rig.panel.open(&rig.button);
    // Waits until the panel is really shown before its content reports a new size.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(rig.panel.window()));
    EXPECT_EQ(rig.geometry(), QRect(262, 28, 300, 200));

    // 412 less half of 320 gives x 252; the top stays at 28.
    rig.content->setIdeal(QSize(320, 412));
    QCoreApplication::processEvents();
    EXPECT_EQ(rig.panel.size(), QSize(320, 412));
    EXPECT_EQ(rig.geometry(), QRect(252, 28, 320, 412));
    EXPECT_EQ(rig.content->size(), QSize(320, 412));

    // A side of zero is ignored.
    rig.content->setIdeal(QSize(0, 400));
    QCoreApplication::processEvents();
    EXPECT_EQ(rig.panel.size(), QSize(320, 412));
    EXPECT_EQ(rig.geometry(), QRect(252, 28, 320, 412));

    // While hidden, the report is kept but the window does not move.
    rig.panel.close();
    rig.content->setIdeal(QSize(200, 100));
    QCoreApplication::processEvents();
    EXPECT_EQ(rig.geometry(), QRect(252, 28, 320, 412));
    // One second clears the swallow after the close, so the reopening happens and places 200 by
    // 100 at 412 - 100 = 312.
    rig.clock.advance(1);
    rig.panel.open(&rig.button);
    EXPECT_EQ(rig.geometry(), QRect(312, 28, 200, 100));
}

TEST(StatusPanel, ClosesOnEscapeOnLosingActivationAndOnItsOwnersCall) {
    struct Case {
        const char* what;
        std::function<void(PanelRig&)> close;
    };
    // A second top-level window shared by the cases; each case hides it again at the end.
    QWidget other;
    other.resize(100, 100);
    const Case cases[] = {
        {"Escape", [](PanelRig& rig) { QTest::keyClick(rig.panel.window(), Qt::Key_Escape); }},
        {"Escape in a child that does not take it",
         [](PanelRig& rig) { QTest::keyClick(rig.content, Qt::Key_Escape); }},
        {"command-period",
         [](PanelRig& rig) { QTest::keyClick(rig.panel.window(), Qt::Key_Period, Qt::MetaModifier); }},
        {"another window activated",
         [&other](PanelRig&) {
             // Activating another top-level window takes activation from the panel, which counts
             // as a close.
             other.show();
             other.activateWindow();
             ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
         }},
        {"the owner's close", [](PanelRig& rig) { rig.panel.close(); }},
    };
    for (const Case& c : cases) {
        PanelRig rig;
        rig.panel.open(&rig.button);
        // Escape and losing activation both need the panel to hold activation first.
        ASSERT_TRUE(QTest::qWaitForWindowActive(rig.panel.window())) << c.what;
        c.close(rig);
        EXPECT_FALSE(rig.panel.isShown()) << c.what;
        EXPECT_FALSE(rig.panel.window()->isVisible()) << c.what;
        EXPECT_FALSE(rig.button.highlighted()) << c.what;
        EXPECT_EQ(rig.closes, 1) << c.what;
        // A second close changes nothing and reports nothing.
        rig.panel.close();
        EXPECT_EQ(rig.closes, 1) << c.what;
        // Hidden again so the next case's panel can take activation.
        other.hide();
    }
}

// A window manager's close (Alt+F4) reaches the window as a close event on its platform window: the
// panel ends as if its owner had closed it, so the next click on the button opens it again.
TEST(StatusPanel, AWindowManagerCloseEndsItAsItsOwnerWould) {
    PanelRig rig;
    rig.panel.open(&rig.button);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(rig.panel.window()));
    QCloseEvent close;
    // The close event goes to the QWindow handle rather than the widget, as a window manager's
    // close would arrive.
    QCoreApplication::sendEvent(rig.panel.window()->windowHandle(), &close);
    EXPECT_FALSE(rig.panel.window()->isVisible());
    EXPECT_FALSE(rig.panel.isShown());
    EXPECT_FALSE(rig.button.highlighted());
    EXPECT_EQ(rig.closes, 1);

    // 0.3 s is past the quarter second in which an opening after a close is swallowed.
    rig.clock.advance(0.3);
    rig.panel.open(&rig.button);
    EXPECT_TRUE(rig.panel.isShown());
    EXPECT_TRUE(rig.panel.window()->isVisible());
    EXPECT_EQ(rig.opens, 2);
}

TEST(StatusPanel, OtherKeysLeaveItOpen) {
    PanelRig rig;
    rig.panel.open(&rig.button);
    ASSERT_TRUE(QTest::qWaitForWindowActive(rig.panel.window()));
    // A period without the Meta modifier and a plain letter match neither command-period nor
    // Escape.
    QTest::keyClick(rig.panel.window(), Qt::Key_Period);
    QTest::keyClick(rig.panel.window(), Qt::Key_A);
    EXPECT_TRUE(rig.panel.isShown());
    EXPECT_EQ(rig.closes, 0);
}

// The owner's click handler on the button: a toggle.
void clickButton(PanelRig& rig) {
    // The toggle reads isShown at click time, so a close by activation just before the click would
    // make it open again if the panel did not swallow that opening.
    if (rig.panel.isShown())
        rig.panel.close();
    else
        rig.panel.open(&rig.button);
}

TEST(StatusPanel, AnOpeningWithinAQuarterSecondOfAClosingIsSwallowed) {
    struct Case {
        double after;
        bool opens;
    };
    // The window is inclusive at 0.25 s: an opening exactly 0.25 after the close is swallowed,
    // 0.2501 goes through. A swallowed open leaves the button unhighlighted and fires no onOpen.
    const Case cases[] = {{0, false}, {0.1, false}, {0.25, false}, {0.2501, true}, {1, true}};
    for (const Case& c : cases) {
        PanelRig rig;
        rig.panel.open(&rig.button);
        rig.panel.close();
        rig.clock.advance(c.after);
        rig.panel.open(&rig.button);
        EXPECT_EQ(rig.panel.isShown(), c.opens) << c.after;
        EXPECT_EQ(rig.button.highlighted(), c.opens) << c.after;
        EXPECT_EQ(rig.opens, c.opens ? 2 : 1) << c.after;
    }
}

TEST(StatusPanel, AClickOnItsButtonClosesIt) {
    // The press on the button activates the menu bar's window, which closes the panel; the click's action
    // arrives 0.1 s later and must not open it again.
    QWidget menuBar;
    // A separate top-level window; activating it takes activation from the panel as the press
    // would.
    menuBar.setGeometry(0, 0, 800, 24);
    PanelRig rig;
    clickButton(rig);
    ASSERT_TRUE(QTest::qWaitForWindowActive(rig.panel.window()));
    menuBar.show();
    menuBar.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&menuBar));
    EXPECT_FALSE(rig.panel.isShown());
    // 0.1 s after the close is inside the quarter second, so the toggle's open is swallowed.
    rig.clock.advance(0.1);
    clickButton(rig);
    EXPECT_FALSE(rig.panel.isShown());
    EXPECT_FALSE(rig.button.highlighted());

    // Where the panel keeps the activation, the click's action finds it shown and closes it.
    rig.clock.advance(1);
    // A second later the panel opens and closes through the toggle; opens reaches 2 because the
    // swallowed one never counted.
    clickButton(rig);
    ASSERT_TRUE(rig.panel.isShown());
    clickButton(rig);
    EXPECT_FALSE(rig.panel.isShown());
    EXPECT_EQ(rig.opens, 2);
    EXPECT_EQ(rig.closes, 2);
}

TEST(StatusPanel, AButtonInNoWindowOrGoneLeavesThePanelWhereItWas) {
    PanelRig rig;
    rig.panel.open(&rig.button);
    rig.panel.close();
    rig.clock.advance(1);
    // With no screen rect there is nothing to place against, so the panel keeps 262, 28 from its
    // first opening.
    rig.button.setScreenRect(std::nullopt);
    rig.panel.open(&rig.button);
    EXPECT_TRUE(rig.panel.isShown());
    EXPECT_EQ(rig.geometry(), QRect(262, 28, 300, 200));

    // The button goes while the panel is shown: size reports and the close still work.
    auto* gone = new VDFixedStatusButton(QRect(0, 0, 24, 22));
    rig.panel.close();
    rig.clock.advance(1);
    // The panel opens under a button that is deleted at once; the size report and the close after
    // it must not need the button.
    rig.panel.open(gone);
    delete gone;
    rig.content->setIdeal(QSize(320, 100));
    QCoreApplication::processEvents();
    EXPECT_EQ(rig.panel.size(), QSize(320, 100));
    rig.panel.close();
    // Three closes: after the first opening, before opening under gone, and this one.
    EXPECT_EQ(rig.closes, 3);
}

// The window keeps its own 460 by 380 although the view's hint is 600 by 500, and the view fills
// it.
TEST(WindowHosting, TheViewFillsTheWindowAndImposesNoSize) {
    QWidget window;
    window.resize(460, 380);
    QPointer<SizedContent> first = new SizedContent(QSize(600, 500));
    VDWindow::host(first, &window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QCoreApplication::processEvents();
    EXPECT_EQ(window.size(), QSize(460, 380));
    EXPECT_EQ(first->geometry(), QRect(0, 0, 460, 380));
    EXPECT_TRUE(first->isVisible());

    // Resizing the window resizes the hosted view to match.
    window.resize(520, 300);
    QCoreApplication::processEvents();
    EXPECT_EQ(first->geometry(), QRect(0, 0, 520, 300));

    // Hosting another view replaces the first.
    auto* second = new SizedContent(QSize(10, 10));
    VDWindow::host(second, &window);
    // QPointer turns null once the first view is destroyed, so hosting a second view deletes the
    // first.
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(second->geometry(), QRect(0, 0, 520, 300));
    EXPECT_TRUE(second->isVisible());
}

TEST(WindowHosting, SizeReportsComeOnlyWhenTheSizeChanges) {
    QWidget view;
    std::vector<QSize> reports;
    vdReportSize(&view, [&reports](QSize size) { reports.push_back(size); });
    view.resize(100, 50);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // Resizing to the same 100 by 50 brings no second report; only the change to 120 does.
    view.resize(100, 50);
    view.resize(120, 50);
    QCoreApplication::processEvents();
    EXPECT_EQ(reports, (std::vector<QSize>{QSize(100, 50), QSize(120, 50)}));
}

// Content drawn like a panel: a surface card with a ring and two lines of text.
class CardContent : public SizedContent {
public:
    using SizedContent::SizedContent;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Inset by half a point so the 1-point ring falls on whole pixels.
        const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(QPen(VD::lineStrong.resolve(this), 1));
        painter.setBrush(VD::surface.resolve(this));
        painter.drawPath(continuousRoundedRect(card, 22));
        painter.setPen(VD::ink.resolve(this));
        painter.setFont(VDType(VDType::textStrong).trackedFont());
        painter.drawText(QPointF(20, 34), QStringLiteral("Tonwell"));
        painter.setPen(VD::inkMuted.resolve(this));
        painter.setFont(VDType(VDType::small).trackedFont());
        // Prints the widget's own size, so the picture shows the size the panel gave its content.
        painter.drawText(QPointF(20, 56), QStringLiteral("%1 × %2").arg(width()).arg(height()));
    }
};

// The top of a screen: a desktop, the menu bar with the panel's button pressed, and the panel under it.
QImage screenScene(AppearanceName appearance, QRect button, QSize content, int height) {
    sim::VirtualClock clock;
    auto* card = new CardContent(content);
    VDStatusPanel panel(card, clock);
    Appearance::set(panel.window(), appearance);
    VDFixedStatusButton statusButton(button);
    // Advanced by a second before opening, as PanelRig does, to stay clear of the start.
    clock.advance(1);
    panel.open(&statusButton);

    const QRect screen = visibleArea();
    // Twice the screen width and scene height in pixels, with a device pixel ratio of 2, so
    // painting is in points.
    QImage image(QSize(screen.width(), height) * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool dark = isDark(appearance);
    painter.fillRect(QRect(0, 0, screen.width(), height),
                     dark ? QColor(0x2b, 0x2d, 0x3a) : QColor(0xb8, 0xc4, 0xd6));
    // The menu bar and the pressed button.
    painter.fillRect(QRect(0, 0, screen.width(), 24),
                     dark ? QColor(30, 30, 32, 230) : QColor(246, 246, 246, 230));
    painter.setPen(Qt::NoPen);
    // The button is drawn chip-coloured only if the open highlighted it.
    painter.setBrush(statusButton.highlighted() ? VD::chip.resolve(appearance) : Qt::transparent);
    painter.drawRoundedRect(QRectF(button).adjusted(0, 2, 0, -2), 4, 4);
    painter.setBrush(VD::ink.resolve(appearance));
    painter.drawPath(MarkShape{VDApp::tonwell}.path(QRectF(button).adjusted(4, 4, -4, -4)));
    // The panel's window is rendered at its screen position, so it lands under the button drawn
    // above.
    panel.window()->render(&painter, panel.window()->geometry().topLeft(), QRegion(), QWidget::DrawChildren);
    return image;
}

TEST(StatusPanelPicture, ScenesOfThePlacement) {
    // Fonts are registered from the built bundle's resources so the card's text uses the kit's
    // faces.
    VDKitFonts::registerFonts(TW_BINARY_DIR "/Tonwell.app/Contents/Resources");
    struct Scene {
        QRect button;
        QSize content;
    };
    const Scene scenes[] = {
        {{400, 0, 24, 24}, {260, 180}}, // centred under the button
        {{240, 0, 24, 24}, {320, 300}}, // the content's size, centred
        {{766, 0, 24, 24}, {320, 240}}, // 10 from the right edge: 6 inside
    };
    constexpr int sceneHeight = 360;
    const int width = visibleArea().width();
    // Two scenes side by side with a 24-point gutter, three rows each 360 + 24 points tall, all
    // doubled for the pixel ratio of 2.
    QImage sheet(QSize(width * 2 + 24, (sceneHeight + 24) * int(std::size(scenes))) * 2,
                 QImage::Format_ARGB32_Premultiplied);
    sheet.setDevicePixelRatio(2);
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    int y = 0;
    for (const Scene& scene : scenes) {
        int x = 0;
        for (AppearanceName appearance : {AppearanceName::light, AppearanceName::dark}) {
            const QImage image = screenScene(appearance, scene.button, scene.content, sceneHeight);
            painter.drawImage(QPoint(x, y), image);
            // Pixel checks: the panel's surface 6 points under the button, the desktop 3 points under it.
            const int below = scene.button.bottom() + 1;
            // For a 24-tall button at y 0 the bottom is 23, so below is 24; the panel starts 6
            // further at 30 and this sample sits 20 points into it at 50, while the gap sample at
            // 27 lies between button and panel. Points are doubled to pixels.
            const QColor surface = image.pixelColor(QPoint(scene.button.center().x(), below + 6 + 20) * 2);
            const QColor gap = image.pixelColor(QPoint(scene.button.center().x(), below + 3) * 2);
            EXPECT_EQ(surface.rgb(), VD::surface.resolve(appearance).rgb())
                << rawValue(appearance).toStdString();
            EXPECT_NE(gap.rgb(), VD::surface.resolve(appearance).rgb()) << rawValue(appearance).toStdString();
            // The next appearance goes to the right, past a 24-point gutter.
            x += width + 24;
        }
        // The next scene starts a row lower, past a 24-point gutter.
        y += sceneHeight + 24;
    }
    painter.end();
    QDir().mkpath(TW_BINARY_DIR "/pictures");
    // Saved after all scenes, so the picture is written even when a pixel check fails.
    EXPECT_TRUE(sheet.save(TW_BINARY_DIR "/pictures/verdel-status-panel.png"));
}

} // namespace
} // namespace tw
