/*
 * Tests the drag tile that the guide hangs below the System Settings window so the agent bundle
 * can be dragged into a list there. The pure helpers come first: the bundle path derived from the
 * settings program's own location, the window frame picked out of a window-server answer and
 * flipped to bottom-left coordinates, and the tile origin chosen against the screens' visible
 * areas. TileRig then drives a whole DragTileController on a simulated clock. Each follow tick
 * re-reads the window list, moves the panel and counts misses, until the tile gives up and posts
 * guideVisible "true" to call the guide back. The rest checks the panel's window flags, the drag
 * it builds, the bobbing arrow and what a screen reader hears, and renders pictures of the tile to
 * files.
 */
#include "SettingsApp/DragTileController.h"
#include "SettingsApp/DragTileView.h"
#include "SettingsApp/GuideVisible.h"
#include "SettingsRig.h"
#include "Verdel/Appearance.h"
#include "Verdel/VDKitFonts.h"
#include "Verdel/VDWindow.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QDir>
#include <QDrag>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <gtest/gtest.h>
#include <limits>

namespace tw::test {
namespace {

// A laptop screen (bottom-left coordinates) with the menu bar along its top and a dock 70 points tall
// along its bottom.
const TileScreen laptop{{0, 0, 1440, 900}, {0, 70, 1440, 805}};

// Builds the four-key bounds dictionary that a window entry carries; the frame tests drop keys
// from it or add keys to it to see which shapes are refused.
PlistDictionary bounds(double x, double y, double width, double height) {
    return {{"X", x}, {"Y", y}, {"Width", width}, {"Height", height}};
}

// One window-list entry with layer, owner process and bounds; each part is a PlistValue so a case
// can put the wrong type into any slot.
PlistValue window(PlistValue layer, PlistValue pid, PlistValue frame) {
    return PlistDictionary{{WindowServer::layerKey, std::move(layer)},
                           {WindowServer::ownerPIDKey, std::move(pid)},
                           {WindowServer::boundsKey, std::move(frame)}};
}

// A guide's drag tile on a simulated Mac where System Settings runs, on the laptop screen alone.
struct TileRig : SettingsAppRig {
    // Its process ID is the owner that open() writes into each window entry, so the controller's
    // ownership check accepts those windows.
    ProcessID systemSettings = world.launchApp(DragTileController::systemSettingsIdentifier);
    // The helper sits inside Contents/Helpers, so appURL resolves to the .app that encloses
    // Contents.
    DragTileController tile{facilities(), "/Applications/Tonwell.app/Contents/Helpers/Tonwell Settings.app"};

    TileRig() {
        // Replaces the real screens with the laptop alone, so every placement here follows the
        // laptop's 70-point dock and 900-point height.
        tile.setScreens([] { return std::vector<TileScreen>{laptop}; });
    }

    // System Settings' window at these bounds (top-left coordinates), alone on screen.
    void open(double x, double y, double width, double height) {
        // Replaces the whole window list, so any earlier window disappears; the controller only
        // sees the change at its next tick or show.
        world.windows.setWindowInfo(
            PlistValue(PlistArray{window(0, systemSettings, bounds(x, y, width, height))}));
    }
    // An empty window list: the next tick finds no System Settings window and counts a miss.
    void close() { world.windows.setWindowInfo(PlistValue(PlistArray{})); }
    // Advances by whole follow intervals, so the follow timer fires once per interval, count
    // times.
    void ticks(int count) { clock.advance(count * DragTileController::followInterval); }

    // A panel can exist and still be hidden while the window is missing, so both are checked.
    bool onScreen() const { return tile.panel() && tile.panel()->isVisible(); }
    // How often the tile asked for the guide window back.
    int giveUps() const {
        // Each guideVisible notice with the object "true" is one give-up; other objects are not
        // counted.
        int count = 0;
        for (const auto& posted : local.posted())
            count += posted.name == guideVisible && posted.object == "true";
        return count;
    }
};

// Only a path ending in Contents/Helpers/<name>.app, with or without a trailing slash, maps to the
// .app that encloses Contents. A helper lying elsewhere, a folder named HelpersOld, or an empty
// path falls back to the bundle under /Applications.
TEST(DragTileBundle, TheAgentAroundTheSettingsProgramElseTheInstalledOne) {
    const struct {
        const char* own;
        const char* dragged;
    } cases[] = {
        {"/Applications/Tonwell.app/Contents/Helpers/Tonwell Settings.app", "/Applications/Tonwell.app"},
        {"/Users/ana/Downloads/Tonwell.app/Contents/Helpers/Tonwell Settings.app",
         "/Users/ana/Downloads/Tonwell.app"},
        {"/tmp/build/Tonwell.app/Contents/Helpers/Tonwell Settings.app/", "/tmp/build/Tonwell.app"},
        {"/Users/ana/Downloads/Tonwell Settings.app", "/Applications/Tonwell.app"},
        {"/opt/Tonwell.app/Contents/HelpersOld/Tonwell Settings.app", "/Applications/Tonwell.app"},
        {"", "/Applications/Tonwell.app"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(agentBundleURL(c.own), std::filesystem::path(c.dragged)) << c.own;
    // This test program lies in no bundle.
    SettingsAppRig rig;
    // Built without a path, the controller uses the test program's own location, which is in no
    // bundle, so it gets the fallback.
    EXPECT_EQ(DragTileController(rig.facilities()).appURL(),
              std::filesystem::path("/Applications/Tonwell.app"));
}

// settingsWindowFrame reads the window server's list, keeps the first entry that passes every
// check, and returns that frame flipped to bottom-left coordinates using the height passed in.
TEST(DragTileFrame, TheFrontmostWellFormedSystemSettingsWindowFlippedUpwards) {
    SettingsAppRig rig;
    const ProcessID settings = rig.world.launchApp(DragTileController::systemSettingsIdentifier);
    const ProcessID other = rig.world.launchApp("com.example.notes");
    const PlistValue good = window(0, settings, bounds(100, 50, 800, 600));
    // Flipped with the 900-point height: the bottom is 900 - 50 - 600 = 250.
    const QRectF flippedGood(100, 900 - 50 - 600, 800, 600);
    // An owner too large for a 32-bit process ID must be refused rather than matched.
    const std::int64_t beyond32Bits = std::int64_t(std::numeric_limits<std::int32_t>::max()) + 1 + settings;
    // Any non-numeric value in the bounds spoils them, even under a key the frame does not need.
    PlistDictionary withText = bounds(100, 50, 800, 600);
    withText["Kind"] = "sheet";
    PlistDictionary withoutHeight = bounds(100, 50, 800, 600);
    withoutHeight.erase("Height");
    // The cases show that one non-dictionary entry discards the whole list, while a dictionary
    // that fails a check is only skipped. The layer must be the integer 0, and the owner must be
    // an integer process ID of a running System Settings. The width must exceed 300 (300 fails,
    // 301 passes). The first qualifying entry wins, so the later 900-wide window is ignored.
    const struct {
        const char* name;
        std::optional<PlistValue> answer;
        std::optional<QRectF> frame;
    } cases[] = {
        {"no answer", std::nullopt, std::nullopt},
        {"not a list", PlistValue(PlistDictionary{}), std::nullopt},
        {"an entry that is no dictionary", PlistValue(PlistArray{good, PlistValue(3)}), std::nullopt},
        {"empty", PlistValue(PlistArray{}), std::nullopt},
        {"one good window", PlistValue(PlistArray{good}), flippedGood},
        {"real-number bounds", PlistValue(PlistArray{window(0, settings, bounds(100.5, 50, 800, 600.5))}),
         QRectF(100.5, 900 - 50 - 600.5, 800, 600.5)},
        {"layer 3", PlistValue(PlistArray{window(3, settings, bounds(100, 50, 800, 600))}), std::nullopt},
        {"layer as a real", PlistValue(PlistArray{window(0.0, settings, bounds(100, 50, 800, 600))}),
         std::nullopt},
        {"another app", PlistValue(PlistArray{window(0, other, bounds(100, 50, 800, 600))}), std::nullopt},
        {"no such process", PlistValue(PlistArray{window(0, 99999, bounds(100, 50, 800, 600))}),
         std::nullopt},
        {"owner beyond 32 bits", PlistValue(PlistArray{window(0, beyond32Bits, bounds(100, 50, 800, 600))}),
         std::nullopt},
        {"owner as text",
         PlistValue(PlistArray{window(0, std::to_string(settings), bounds(100, 50, 800, 600))}),
         std::nullopt},
        {"bounds missing a key", PlistValue(PlistArray{window(0, settings, withoutHeight)}), std::nullopt},
        {"bounds with text", PlistValue(PlistArray{window(0, settings, withText)}), std::nullopt},
        {"bounds not a dictionary", PlistValue(PlistArray{window(0, settings, "0 0 800 600")}), std::nullopt},
        {"300 wide", PlistValue(PlistArray{window(0, settings, bounds(100, 50, 300, 600))}), std::nullopt},
        {"301 wide", PlistValue(PlistArray{window(0, settings, bounds(100, 50, 301, 600))}),
         QRectF(100, 250, 301, 600)},
        {"the first that qualifies",
         PlistValue(PlistArray{window(0, settings, bounds(0, 0, 200, 200)),
                               window(1, settings, bounds(0, 0, 900, 900)),
                               PlistValue(PlistDictionary{{WindowServer::layerKey, 0}}), good,
                               window(0, settings, bounds(5, 5, 900, 700))}),
         flippedGood},
    };
    for (const auto& c : cases) {
        rig.world.windows.setWindowInfo(c.answer);
        EXPECT_EQ(DragTileController::settingsWindowFrame(rig.world.windows, rig.world.workspace, 900),
                  c.frame)
            << c.name;
    }
    // A window whose app quit is skipped.
    rig.world.windows.setWindowInfo(PlistValue(PlistArray{good}));
    // The list still names the same process ID, but once the app has quit the workspace no longer
    // ties that ID to System Settings.
    rig.world.quitApp(DragTileController::systemSettingsIdentifier);
    EXPECT_EQ(DragTileController::settingsWindowFrame(rig.world.windows, rig.world.workspace, 900),
              std::nullopt);
}

// With the 330 by 76 tile, x = window left + (800 - 330) / 2, so 320 gives 555. Below the window,
// y = window bottom - 12 - 76, so 300 gives 212. That spot is kept only while it stays at least 4
// points above the visible bottom: 162 gives 74, exactly 4 above 70, but 161 gives 73, so the tile
// moves inside to bottom + 16 = 177.
TEST(DragTilePlacement, CentredBelowTheWindowOrInsideItWhenTheScreenEnds) {
    // A second screen right of the laptop, without a dock.
    const TileScreen external{{1440, -180, 1920, 1080}, {1440, -180, 1920, 1055}};
    // A window on no screen is measured against the first screen's visible area: 100 - 88 = 12 is
    // below 74, so the tile goes inside at 116. With no screens the bottom acts as 0, so 12 fits
    // but 91 - 88 = 3 does not.
    const struct {
        const char* name;
        QRectF window; // bottom-left coordinates
        std::vector<TileScreen> screens;
        QPointF origin;
    } cases[] = {
        {"room below", {320, 300, 800, 500}, {laptop}, {555, 212}},
        {"bottom edge 92 above the visible bottom", {320, 162, 800, 500}, {laptop}, {555, 74}},
        {"bottom edge 91 above the visible bottom", {320, 161, 800, 500}, {laptop}, {555, 177}},
        {"reaching into the dock", {320, 20, 800, 500}, {laptop}, {555, 36}},
        {"on the second screen, which has no dock", {1600, -80, 800, 500}, {laptop, external}, {1835, -168}},
        {"on the second screen, low", {1600, -100, 800, 500}, {laptop, external}, {1835, -84}},
        {"on no screen: the first one's area", {3500, 100, 800, 500}, {laptop, external}, {3735, 116}},
        {"no screens at all", {320, 100, 800, 500}, {}, {555, 12}},
        {"no screens, too low", {320, 91, 800, 500}, {}, {555, 107}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DragTileController::tileOrigin(c.window, c.screens), c.origin) << c.name;

    // Qt's screens, primary first; a strip along the top of a 600-point screen is 575 up from its bottom.
    const QRect primary = QGuiApplication::primaryScreen()->geometry();
    // The primary screen must come first, because placement falls back to the first screen's area.
    const std::vector<TileScreen> screens = DragTileController::qtScreens();
    ASSERT_FALSE(screens.empty());
    EXPECT_EQ(screens.front().frame, QRectF(primary));
    // flipped converts between top-left and bottom-left coordinates for a given screen height, and
    // applying it twice returns the original rectangle.
    EXPECT_EQ(flipped(QRectF(0, 0, 800, 25), 600), QRectF(0, 575, 800, 25));
    EXPECT_EQ(flipped(flipped(QRectF(10, 20, 30, 40), 600), 600), QRectF(10, 20, 30, 40));
}

// The window at top 100 has its bottom at 900 - 100 - 500 = 300 in bottom-left terms, so the
// origin is (555, 212) and the Qt top is 900 - 212 - 76 = 612.
TEST(DragTile, HangsUnderTheWindowAndFollowsItOnTheNextTick) {
    TileRig rig;
    rig.open(320, 100, 800, 500);
    rig.tile.show();
    ASSERT_TRUE(rig.onScreen());
    DragTileView* panel = rig.tile.panel();
    EXPECT_EQ(panel->geometry(), QRect(555, 612, 330, 76));

    // Moved down to the dock: the tile goes inside the window's bottom edge.
    rig.open(100, 300, 800, 560);
    // The new bottom is 900 - 300 - 560 = 40, too low to leave 88 points below, so the tile sits
    // at 40 + 16 = 56 with a Qt top of 768, and x = 100 + 235 = 335.
    rig.ticks(1);
    EXPECT_EQ(panel->geometry(), QRect(335, 860 - 16 - 76, 330, 76));
    rig.open(400, 40, 700, 400);
    // Changing the window list alone does not move the panel; only a tick does.
    EXPECT_EQ(panel->pos(), QPoint(335, 768));
    rig.ticks(1);
    // After the tick, x = 400 + (700 - 330) / 2 = 585; the bottom is 460, its tile origin is 372,
    // and the Qt top is 900 - 372 - 76 = 452.
    EXPECT_EQ(panel->pos(), QPoint(585, 452));
    // Following moves the same panel; no new panel is made for each move.
    EXPECT_EQ(rig.tile.panel(), panel);
}

// Show itself counts the first miss, so 46 ticks reach 47 and the next tick is the forty-eighth
// miss, which gives up. Giving up posts one recall, clears seen and missing, and stops the timer,
// as the 100 later ticks show.
TEST(DragTile, NeverSeenGivesUpAtTheFortyEighthMiss) {
    TileRig rig;
    rig.tile.show();
    ASSERT_TRUE(rig.tile.shown());
    EXPECT_FALSE(rig.onScreen());
    EXPECT_EQ(rig.tile.missing(), 1);
    rig.ticks(46);
    EXPECT_EQ(rig.tile.missing(), 47);
    EXPECT_TRUE(rig.tile.shown());
    EXPECT_EQ(rig.giveUps(), 0);
    rig.ticks(1);
    EXPECT_FALSE(rig.tile.shown());
    EXPECT_EQ(rig.giveUps(), 1);
    EXPECT_FALSE(rig.tile.seen());
    EXPECT_EQ(rig.tile.missing(), 0);
    rig.ticks(100);
    EXPECT_EQ(rig.giveUps(), 1);
}

// Once the window has been seen, the allowance drops to six misses. One tick plus four makes five,
// and reopening resets the count to zero.
TEST(DragTile, ClosedWhileFollowedVanishesAndGivesUpAfterSixMisses) {
    TileRig rig;
    rig.open(320, 100, 800, 500);
    rig.tile.show();
    rig.close();
    rig.ticks(1);
    EXPECT_FALSE(rig.onScreen());
    EXPECT_TRUE(rig.tile.shown());
    // Reopened within the time: the count starts again.
    rig.ticks(4);
    rig.open(320, 100, 800, 500);
    rig.ticks(1);
    EXPECT_TRUE(rig.onScreen());
    EXPECT_EQ(rig.tile.missing(), 0);
    rig.close();
    // Five misses keep the tile; the sixth tick gives up.
    rig.ticks(5);
    EXPECT_TRUE(rig.tile.shown());
    EXPECT_EQ(rig.giveUps(), 0);
    rig.ticks(1);
    EXPECT_FALSE(rig.tile.shown());
    EXPECT_EQ(rig.giveUps(), 1);
}

// Hiding before any show does nothing, and a second show leaves all state as it was.
TEST(DragTile, ShowAndHideAreIdempotentAndHidingPostsNothing) {
    TileRig rig;
    rig.tile.hide();
    rig.open(320, 100, 800, 500);
    rig.tile.show();
    DragTileView* panel = rig.tile.panel();
    rig.close();
    rig.ticks(2);
    // A second show keeps the panel, the timer and the counters.
    rig.tile.show();
    EXPECT_EQ(rig.tile.panel(), panel);
    EXPECT_EQ(rig.tile.missing(), 2);
    rig.ticks(1);
    EXPECT_EQ(rig.tile.missing(), 3);

    // QPointer nulls itself when the panel is deleted, which shows that hide destroys the panel
    // rather than only hiding it.
    QPointer<DragTileView> gone(panel);
    rig.tile.hide();
    rig.tile.hide();
    EXPECT_FALSE(rig.tile.shown());
    EXPECT_TRUE(gone.isNull());
    // With the timer stopped, the counters freeze and no recall is posted.
    rig.ticks(100);
    EXPECT_EQ(rig.giveUps(), 0);
    EXPECT_EQ(rig.tile.missing(), 3);
    EXPECT_TRUE(rig.tile.seen());
}

// hide keeps missing at 5 and seen set, so the next show's own miss is the sixth and gives up at
// once.
TEST(DragTile, MissesLeftFromAnEarlierShowingCountAndGivingUpLeavesNoTimer) {
    TileRig rig;
    rig.open(320, 100, 800, 500);
    rig.tile.show();
    rig.close();
    rig.ticks(5);
    rig.tile.hide();
    // The window was seen and five misses are left: showing again is the sixth.
    rig.tile.show();
    EXPECT_FALSE(rig.tile.shown());
    EXPECT_EQ(rig.giveUps(), 1);

    // A fresh showing counts 48 misses, a quarter second apart, and nothing else ticks along.
    rig.tile.show();
    rig.ticks(46);
    EXPECT_TRUE(rig.tile.shown());
    EXPECT_EQ(rig.tile.missing(), 47);
    rig.ticks(1);
    EXPECT_FALSE(rig.tile.shown());
    // giveUps counts every recall since the rig began, so this one is the second.
    EXPECT_EQ(rig.giveUps(), 2);
}

// The timer belongs to the destroyed controller; advancing twenty seconds shows that no tick still
// pending runs afterwards and posts a recall.
TEST(DragTile, ATickAfterTheControllerIsGoneDoesNothing) {
    SettingsAppRig rig;
    {
        DragTileController tile(rig.facilities(), "/Applications/Tonwell Settings.app");
        tile.show();
    }
    rig.clock.advance(20);
    for (const auto& posted : rig.local.posted())
        EXPECT_NE(posted.name, guideVisible);
}

// No child widget sits at the sampled points across the tile, so presses land on the panel itself,
// where a drag can start. The focus flags keep the panel from becoming the active window, as the
// last check confirms.
TEST(DragTileView, AFloatingToolWindowWhoseEveryPressReachesTheTile) {
    TileRig rig;
    rig.open(320, 100, 800, 500);
    rig.tile.show();
    DragTileView* panel = rig.tile.panel();
    const Qt::WindowFlags flags = panel->windowFlags();
    // A tool window where the platform stacks windows (not offscreen).
    EXPECT_EQ(panel->windowType(), VDWindow::toolWindowType());
    for (Qt::WindowType flag :
         {Qt::FramelessWindowHint, Qt::WindowStaysOnTopHint, Qt::WindowDoesNotAcceptFocus})
        EXPECT_TRUE(flags.testFlag(flag)) << flag;
    EXPECT_TRUE(panel->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_TRUE(panel->testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_EQ(panel->size(), QSize(330, 76));
    EXPECT_EQ(panel->cursor().shape(), Qt::OpenHandCursor);
    for (QPoint at : {QPoint(36, 38), QPoint(120, 30), QPoint(310, 38), QPoint(1, 1)})
        EXPECT_EQ(panel->childAt(at), nullptr) << at.x() << "," << at.y();
    EXPECT_FALSE(panel->isActiveWindow());
}

TEST(DragTileView, TheDragCarriesTheAgentBundleAsAFileForCopyingOnly) {
    TileRig rig;
    rig.tile.show();
    DragTileView* panel = rig.tile.panel();
    EXPECT_EQ(rig.tile.appURL(), std::filesystem::path("/Applications/Tonwell.app"));
    // makeDrag builds the drag for a press at (40, 38) without running it, so the test owns the
    // object and deletes it at the end.
    QDrag* drag = panel->makeDrag(QPointF(40, 38));
    ASSERT_TRUE(drag->mimeData()->hasUrls());
    EXPECT_EQ(drag->mimeData()->urls(), QList<QUrl>{QUrl("file:///Applications/Tonwell.app")});
    EXPECT_TRUE(drag->mimeData()->urls().front().isLocalFile());
    EXPECT_EQ(drag->pixmap().deviceIndependentSize(), QSizeF(56, 56));
    EXPECT_FALSE(drag->pixmap().toImage().isNull());
    // The image starts at (12, 10) in the tile, under the point the drag started at.
    EXPECT_EQ(drag->hotSpot(), QPoint(28, 28));
    EXPECT_EQ(DragTileView::allowedActions(), Qt::DropActions(Qt::CopyAction));
    delete drag;
}

// Real events go through sendEvent; the move lies 4 points right of and 8 points above the press.
TEST(DragTileView, PressingAndMovingStartsTheDrag) {
    TileRig rig;
    rig.open(320, 100, 800, 500);
    rig.tile.show();
    DragTileView* panel = rig.tile.panel();
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(40, 38), panel->mapToGlobal(QPointF(40, 38)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(panel, &press);
    QMouseEvent move(QEvent::MouseMove, QPointF(44, 30), panel->mapToGlobal(QPointF(44, 30)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(panel, &move);
    // The platform ran the drag (offscreen: ended at once) with copy as the only action.
    QDrag* drag = panel->findChild<QDrag*>();
    // The drag is parented to the panel, so findChild still reaches it after the offscreen run has
    // ended.
    ASSERT_NE(drag, nullptr);
    EXPECT_EQ(drag->supportedActions(), Qt::DropActions(Qt::CopyAction));
    EXPECT_EQ(drag->mimeData()->urls(), QList<QUrl>{QUrl("file:///Applications/Tonwell.app")});
}

// nudgeOffsetAt swings from +3 to -3 and back with a 1.4-second period, passing 0 at each quarter.
TEST(DragTileContent, TheArrowBobsThreePointsEitherWayUnlessMotionIsReduced) {
    const struct {
        double seconds;
        double offset;
    } curve[] = {{0, 3}, {0.35, 0}, {0.7, -3}, {1.05, 0}, {1.4, 3}, {2.1, -3}};
    for (const auto& c : curve)
        EXPECT_NEAR(DragTileContent::nudgeOffsetAt(c.seconds), c.offset, 1e-6) << c.seconds;
    // Eased: slow at the ends, so a tenth of the way in it has moved far less than a tenth.
    EXPECT_GT(DragTileContent::nudgeOffsetAt(0.07), 3 - 0.6 / 2);

    for (bool reduce : {false, true}) {
        SCOPED_TRACE(reduce);
        // Set before the rig is built, so the content sees it when shown; the last line restores
        // the system value for later tests.
        Appearance::shared().setReduceMotionSetting(reduce);
        TileRig rig;
        rig.open(320, 100, 800, 500);
        rig.tile.show();
        DragTileContent* content = rig.tile.panel()->content();
        const double down = content->arrowFrame().y();
        EXPECT_DOUBLE_EQ(content->arrowOffset(), 3);
        rig.clock.advance(0.7);
        EXPECT_NEAR(content->arrowOffset(), reduce ? 3 : -3, 1e-6);
        // The arrow's frame moves with the offset, so going from +3 to -3 lifts it 6 points; with
        // reduced motion it stays at +3.
        EXPECT_NEAR(content->arrowFrame().y(), reduce ? down : down - 6, 1e-6);
    }
    Appearance::shared().setReduceMotionSetting(std::nullopt);
}

TEST(DragTileContent, AScreenReaderReadsTheTwoLines) {
    TileRig rig;
    rig.open(320, 100, 800, 500);
    rig.tile.show();
    std::vector<std::pair<QAccessible::Role, QString>> read;
    // Depth-first over the accessibility tree, skipping invisible nodes and keeping only named
    // ones, so the list is what a reader actually speaks, in order.
    std::function<void(QAccessibleInterface*)> walk = [&](QAccessibleInterface* node) {
        for (int i = 0; i < node->childCount(); ++i) {
            QAccessibleInterface* child = node->child(i);
            if (!child || child->state().invisible)
                continue;
            if (!child->text(QAccessible::Name).isEmpty())
                read.emplace_back(child->role(), child->text(QAccessible::Name));
            walk(child);
        }
    };
    walk(QAccessible::queryAccessibleInterface(rig.tile.panel()));
    const std::vector<std::pair<QAccessible::Role, QString>> expected{
        {QAccessible::StaticText, "Not in the list? Drag me in."},
        {QAccessible::StaticText, "Drop Tonwell onto the Accessibility list above."},
    };
    EXPECT_EQ(read, expected);
}

// The tile alone in light and dark, at twice the size.
TEST(DragTilePictures, TheTileInLightAndDark) {
    // Registers the bundled fonts so the text renders with them; reduced motion holds the arrow at
    // its rest offset, which keeps the pictures the same on every run.
    VDKitFonts::registerFonts(TW_SOURCE_DIR "/Resources");
    Appearance::shared().setReduceMotionSetting(true);
    std::vector<QImage> halves;
    for (AppearanceName appearance : {AppearanceName::light, AppearanceName::dark}) {
        TileRig rig;
        rig.open(320, 100, 800, 500);
        rig.tile.show();
        DragTileView* panel = rig.tile.panel();
        Appearance::set(panel, appearance);
        // A 20-point margin around the 330 by 76 tile, at device pixel ratio 2.
        QImage half(QSize(330 + 40, 76 + 40) * 2, QImage::Format_ARGB32_Premultiplied);
        half.setDevicePixelRatio(2);
        half.fill(isDark(appearance) ? QColor(40, 40, 44) : QColor(236, 236, 238));
        QPainter painter(&half);
        panel->render(&painter, QPoint(20, 20));
        painter.end();
        // The surface inside the border differs from the backdrop, and the dark surface is darker.
        halves.push_back(half);
    }
    // Pixel (400, 50) is logical (200, 25), inside the tile's surface 20 points in from the
    // margin; the light one must be lighter.
    EXPECT_GT(halves[0].pixelColor(2 * 200, 2 * 25).lightness(),
              halves[1].pixelColor(2 * 200, 2 * 25).lightness());
    QImage sheet(halves[0].width(), halves[0].height() * 2, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&sheet);
    // At ratio 1, drawImage places each half at its pixel size, so the two stack exactly one above
    // the other.
    for (QImage& half : halves)
        half.setDevicePixelRatio(1);
    painter.drawImage(0, 0, halves[0]);
    painter.drawImage(0, halves[0].height(), halves[1]);
    painter.end();
    QDir().mkpath(TW_BINARY_DIR "/pictures");
    // Saved for viewing; the test only checks that the write succeeds.
    EXPECT_TRUE(sheet.save(TW_BINARY_DIR "/pictures/guide-drag-tile.png"));
    Appearance::shared().setReduceMotionSetting(std::nullopt);
}

// The tile where it hangs under a System Settings window on a small screen, and inside a window that
// reaches the dock.
TEST(DragTilePictures, TheTileUnderAndInsideASystemSettingsWindow) {
    VDKitFonts::registerFonts(TW_SOURCE_DIR "/Resources");
    Appearance::shared().setReduceMotionSetting(true);
    // A 700-point screen whose visible area runs from 60 up to 675, leaving 25 points for the menu
    // bar at the top.
    const TileScreen small{{0, 0, 1000, 700}, {0, 60, 1000, 615}};
    // Top-left frames: the first has its bottom at 700 - 60 - 420 = 220, with room below for the
    // tile; the second's is 700 - 150 - 480 = 70, too low, so the tile goes inside.
    const QRect windows[] = {{200, 60, 600, 420}, {200, 150, 600, 480}};
    QImage sheet(2000, 700, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&sheet);
    for (int i = 0; i < 2; ++i) {
        TileRig rig;
        // Overrides the laptop screen that the rig's constructor set.
        rig.tile.setScreens([&] { return std::vector<TileScreen>{small}; });
        const QRect frame = windows[i];
        rig.open(frame.x(), frame.y(), frame.width(), frame.height());
        rig.tile.show();
        DragTileView* panel = rig.tile.panel();
        ASSERT_TRUE(rig.onScreen());
        painter.save();
        painter.translate(1000 * i, 0);
        // The backdrop is drawn in the same top-left coordinates as the window list: screen, menu
        // bar, dock, then a sketched window.
        painter.fillRect(QRect(0, 0, 1000, 700), QColor(92, 120, 150));
        painter.fillRect(QRect(0, 0, 1000, 25), QColor(230, 230, 232));
        painter.fillRect(QRect(150, 640, 700, 56), QColor(210, 214, 220, 200));
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QColor(0, 0, 0, 60));
        painter.setBrush(QColor(246, 246, 246));
        painter.drawRoundedRect(frame, 10, 10);
        painter.setBrush(QColor(232, 232, 234));
        painter.drawRect(QRect(frame.topLeft() + QPoint(0, 28), QSize(180, frame.height() - 38)));
        painter.setPen(QColor(40, 40, 40));
        painter.drawText(QRect(frame.x(), frame.y(), frame.width(), 28), Qt::AlignCenter, "System Settings");
        painter.drawText(QRect(frame.x() + 200, frame.y() + 40, 380, 24), Qt::AlignLeft, "Accessibility");
        // panel->pos() is already in these screen coordinates, so the tile is drawn where it
        // hangs.
        panel->render(&painter, panel->pos());
        painter.restore();
        // Under the window in the first picture, inside its bottom edge in the second.
        EXPECT_EQ(panel->y(), i == 0 ? frame.bottom() + 1 + 12 : frame.bottom() + 1 - 16 - 76);
        // QRect::center uses the inclusive right edge, (200 + 799) / 2 = 499, one less than the
        // tile's centre of 335 + 165 = 500.
        EXPECT_EQ(panel->x() + 165, frame.center().x() + 1);
    }
    painter.end();
    QDir().mkpath(TW_BINARY_DIR "/pictures");
    EXPECT_TRUE(sheet.save(TW_BINARY_DIR "/pictures/guide-drag-tile-placed.png"));
    Appearance::shared().setReduceMotionSetting(std::nullopt);
}

} // namespace
} // namespace tw::test
