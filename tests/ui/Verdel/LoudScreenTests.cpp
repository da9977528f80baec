/*
 * Exercises VDLoudScreen: the pure measures() sizing function, where the named children land at
 * the base and doubled sizes, which pieces are hidden from accessibility, the spring and
 * reduced-motion appear animations, a repeatable dot pattern, and a picture sheet of each
 * identity. LoudRig builds a screen in a window of its own on a VirtualClock, so animations move
 * only when a test calls advance. Children are looked up by object name, so renaming one in the
 * screen breaks these lookups.
 */
#include "Platform/Sim/VirtualClock.h"
#include "SheetRig.h"
#include "Verdel/DotField.h"
#include "Verdel/KitWrappedText.h"
#include "Verdel/Mark.h"
#include "Verdel/VDButtonStyle.h"
#include "Verdel/VDLabel.h"
#include "Verdel/VDLoudScreen.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

namespace tw {
namespace {

using namespace kitrig;
using sim::VirtualClock;

// Scale is the smaller of the width and height ratios against 560×388, floored at 1. So 1120×776
// gives 2, 1120×388 gives 1 because the height ratio is 1, 700×485 gives 1.25 with both ratios
// equal, and 400×300 stays at 1 instead of shrinking. Hero and mark follow the scale (160 × 1.25 =
// 200, 74 × 1.25 = 92.5), while the column reaches 275 at 1.25 and stays there at 2.
TEST(LoudScreen, MeasuresScaleWithTheSmallerRatioAndNeverShrink) {
    struct Row {
        QSizeF size;
        double scale, column, hero, mark;
    };
    for (const Row& row : {Row{{560, 388}, 1, 220, 160, 74}, Row{{1120, 776}, 2, 275, 320, 148},
                           Row{{1120, 388}, 1, 220, 160, 74}, Row{{700, 485}, 1.25, 275, 200, 92.5},
                           Row{{400, 300}, 1, 220, 160, 74}}) {
        const auto m = VDLoudScreen::measures(row.size);
        // The size is streamed only on the first expectation; a failing row is identified there.
        EXPECT_DOUBLE_EQ(m.scale, row.scale) << row.size.width() << "x" << row.size.height();
        EXPECT_DOUBLE_EQ(m.column, row.column);
        EXPECT_DOUBLE_EQ(m.heroSize, row.hero);
        EXPECT_DOUBLE_EQ(m.markSize, row.mark);
    }
    // The calm zones at the guide window's size.
    const auto m = VDLoudScreen::measures({560, 388});
    // Five calm zones expected at the base size, compared field by field in order.
    const DotFieldZone expected[] = {
        {50, 20, 30, 18}, {476, 22, 62, 18}, {62, 90, 0, 56}, {416, 120, 62, 86}, {196, 356, 196, 54}};
    ASSERT_EQ(m.calm.size(), 5u);
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_DOUBLE_EQ(m.calm[i].x, expected[i].x) << i;
        EXPECT_DOUBLE_EQ(m.calm[i].y, expected[i].y) << i;
        EXPECT_DOUBLE_EQ(m.calm[i].a, expected[i].a) << i;
        EXPECT_DOUBLE_EQ(m.calm[i].r, expected[i].r) << i;
    }
}

// A loud screen on a virtual clock, in a window of its own.
struct LoudRig {
    // counter toggles the "01 / 05" label and secondary toggles the skip button. The primary and
    // secondary actions bump starts and skips, so tests can count activations.
    explicit LoudRig(VDApp app = VDApp::tonwell, bool counter = true, bool secondary = true,
                     QSize size = {560, 388}) {
        // Fonts are registered before the screen is built, so its text is set in the kit's faces.
        VDKitFonts::registerFonts(TW_SOURCE_DIR "/Resources");
        std::optional<VDLoudScreen::Secondary> second;
        if (secondary)
            second = VDLoudScreen::Secondary{"Skip the guide", [this] { ++skips; }};
        // The rig's clock is passed in, so the screen's animation runs on virtual time. The window
        // is the parent and owns the screen.
        screen = new VDLoudScreen(
            app, counter ? std::optional<QString>("01 / 05") : std::nullopt,
            "Tonwell lives in your menu bar and keeps your headphones one click away.", "Get started", true,
            "Hello", 7, second, [this] { ++starts; }, clock, &window);
        // The screen sits in no layout, so it is sized along with the window to fill it.
        window.resize(size);
        screen->resize(size);
    }
    // Searches the screen's descendants by object name; it returns nullptr for a piece the
    // constructor left out, which the second test relies on.
    template <class T> T* find(const char* name) const {
        return screen->findChild<T*>(QString::fromLatin1(name));
    }

    // Members are constructed before the constructor body uses clock and window. They are
    // destroyed in reverse order, so the window, and with it the screen, goes before the clock.
    VirtualClock clock;
    QWidget window;
    VDLoudScreen* screen = nullptr;
    int starts = 0;
    int skips = 0;
};

TEST(LoudScreen, PlacesItsPiecesAtTheGuideWindowsSize) {
    LoudRig rig;
    rig.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&rig.window));
    // Two virtual seconds let the appear animation finish, so positions are final.
    rig.clock.advance(2);
    EXPECT_EQ(rig.find<Mark>("vdLoudMark")->geometry(), QRect(24, 52, 74, 74));
    const QRect copy = rig.find<KitWrappedText>("vdLoudCopy")->geometry();
    EXPECT_EQ(copy.left(), 308);
    EXPECT_EQ(copy.width(), 220);
    EXPECT_EQ(copy.top(), 60);
    EXPECT_EQ(copy.height(), rig.find<KitWrappedText>("vdLoudCopy")->heightForWidth(220));
    const QRect primary = rig.find<VDButton>("vdLoudPrimary")->geometry();
    EXPECT_EQ(primary.left(), 308);
    // QRect::bottom is one less than top plus height, hence the +1 before the 16-point gap.
    EXPECT_EQ(primary.top(), copy.bottom() + 1 + 16);
    EXPECT_EQ(rig.find<QAbstractButton>("vdLoudSecondary")->y(), primary.bottom() + 1 + 16);
    const QRect counter = rig.find<VDLabel>("vdLoudCounter")->geometry();
    // right() + 1 is the outer edge; the counter ends 20 points short of the 560 width.
    EXPECT_EQ(counter.right() + 1, 540);
    EXPECT_EQ(counter.top(), 14);
    EXPECT_EQ(rig.find<DotField>("vdLoudDots")->size(), QSize(560, 388));
    // The resting hero offset; before appearing its y is 24 larger, as the spring test checks.
    EXPECT_EQ(rig.screen->heroOffset(), QPointF(-14, 21));
    EXPECT_EQ(rig.screen->heroFont().pixelSize(), 160);
    // -9.6 is -6 % of the 160-pixel size, allowed to differ by 1/64 pixel.
    EXPECT_NEAR(rig.screen->heroFont().letterSpacing(), -9.6, 1.0 / 64);

    // The word is cut by the bottom edge: ink near the bottom, loud colour above the word.
    const QImage image = render(*rig.screen, 2);
    // The render is at 2× and is scanned along y = 386.5 across the first 300 points for the
    // on-loud ink, proving the word runs past the bottom edge.
    const QColor onLoud = VD::onLoudCoral.resolve(AppearanceName::light);
    bool inkAtBottom = false;
    for (int x = 0; x < 300 && !inkAtBottom; ++x)
        inkAtBottom = near(at(image, {double(x), 386.5}), onLoud, 12);
    EXPECT_TRUE(inkAtBottom);
    // A point left of the word and above its ink shows the plain loud background.
    EXPECT_TRUE(near(at(image, {2, 250}), VD::loudCoral.resolve(AppearanceName::light)));

    // Return runs the primary action; the secondary runs its own.
    QTest::keyClick(&rig.window, Qt::Key_Return);
    EXPECT_EQ(rig.starts, 1);
    QTest::mouseClick(rig.find<QAbstractButton>("vdLoudSecondary"), Qt::LeftButton);
    EXPECT_EQ(rig.skips, 1);
}

// Corvale, with no counter and no secondary, at twice the guide size. Mark, hero and offsets
// double from the first test, and the copy stays right-aligned with its 32-point margin doubled to
// 64.
TEST(LoudScreen, LargerWindowsScaleAndOptionalPiecesCanBeLeftOut) {
    LoudRig rig(VDApp::corvale, false, false, {1120, 776});
    rig.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&rig.window));
    rig.clock.advance(2);
    EXPECT_EQ(rig.find<Mark>("vdLoudMark")->geometry(), QRect(48, 104, 148, 148));
    const QRect copy = rig.find<KitWrappedText>("vdLoudCopy")->geometry();
    EXPECT_EQ(copy.left(), 1120 - 64 - 275);
    EXPECT_EQ(copy.width(), 275);
    EXPECT_EQ(copy.top(), 120);
    EXPECT_EQ(rig.screen->heroFont().pixelSize(), 320);
    EXPECT_EQ(rig.screen->heroOffset(), QPointF(-28, 42));
    // Left-out pieces are not created at all, so the lookups find nothing.
    EXPECT_EQ(rig.find<VDLabel>("vdLoudCounter"), nullptr);
    EXPECT_EQ(rig.find<QAbstractButton>("vdLoudSecondary"), nullptr);
    // The hero and the field are decoration; the mark keeps its name.
    for (QWidget* child : rig.screen->findChildren<QWidget*>()) {
        QAccessibleInterface* access = QAccessible::queryAccessibleInterface(child);
        if (qobject_cast<DotField*>(child) || access->role() == QAccessible::Graphic) {
            EXPECT_TRUE(access->state().invisible);
        }
    }
    // The mark is the one graphic that stays named, with its app's name.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(rig.find<Mark>("vdLoudMark"))->text(QAccessible::Name),
              "Corvale");
    EXPECT_EQ(
        QAccessible::queryAccessibleInterface(rig.find<VDButton>("vdLoudPrimary"))->text(QAccessible::Name),
        "Get started");
}

// SharedSettings forces light and motion on for this test and resets both when it leaves scope.
TEST(LoudScreen, AppearsWithASpringInVirtualTime) {
    SharedSettings settings(AppearanceName::light, false);
    LoudRig rig;
    // Nothing has played yet; the animation starts when the screen is first shown.
    EXPECT_FALSE(rig.screen->appeared());
    // Before it is shown: invisible field and word, the word 24 lower, the mark at 92 %.
    EXPECT_EQ(rig.screen->appearProgress(), 0);
    EXPECT_EQ(rig.screen->dotFieldOpacity(), 0);
    EXPECT_EQ(rig.screen->heroOpacity(), 0);
    // The y of 45 is the resting 21 plus the 24-point drop.
    EXPECT_EQ(rig.screen->heroOffset(), QPointF(-14, 45));
    EXPECT_DOUBLE_EQ(rig.screen->markScale(), 0.92);
    rig.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&rig.window));
    // Being exposed is what flips appeared().
    EXPECT_TRUE(rig.screen->appeared());
    struct Instant {
        double at;
        double progress;
    };
    // The spring's published shape: fast at first, over 1 before it settles.
    for (const Instant& i : {Instant{0.05, VDLoudScreen::progressAt(0.05, false)},
                             Instant{0.2, VDLoudScreen::progressAt(0.2, false)},
                             Instant{0.4, VDLoudScreen::progressAt(0.4, false)}}) {
        // Advances by the difference from the current virtual time to reach each absolute instant.
        // Progress is compared with progressAt, allowing 0.05 for frame stepping.
        rig.clock.advance(i.at - rig.clock.now());
        EXPECT_NEAR(rig.screen->appearProgress(), i.progress, 0.05) << i.at;
    }
    // The spring overshoots: at 0.35 s the curve is above 1.
    EXPECT_GT(VDLoudScreen::progressAt(0.35, false), 1);
    // One more second settles it at exactly 1, with hero and mark at rest.
    rig.clock.advance(1);
    EXPECT_EQ(rig.screen->appearProgress(), 1);
    EXPECT_EQ(rig.screen->heroOffset(), QPointF(-14, 21));
    EXPECT_EQ(rig.screen->markScale(), 1);
    EXPECT_EQ(rig.find<Mark>("vdLoudMark")->width(), 74);
    // Shown again, nothing plays again.
    rig.window.hide();
    rig.window.show();
    rig.clock.advance(0.05);
    EXPECT_EQ(rig.screen->appearProgress(), 1);
}

// With reduced motion on, progress is only bounded: 0 at start, between 0.6 and 0.9 at 0.1 s, at
// least 0.85 by 0.15 s, and exactly 1 once 0.22 s has passed.
TEST(LoudScreen, ReducedMotionEasesOutIn200Milliseconds) {
    SharedSettings settings(AppearanceName::light, true);
    LoudRig rig;
    rig.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&rig.window));
    struct Instant {
        double at;
        double low, high;
    };
    // The ease-out: past half way at half time, never beyond 1.
    for (const Instant& i :
         {Instant{0, 0, 0}, Instant{0.1, 0.6, 0.9}, Instant{0.15, 0.85, 1}, Instant{0.22, 1, 1}}) {
        rig.clock.advance(i.at - rig.clock.now());
        EXPECT_GE(rig.screen->appearProgress(), i.low) << i.at;
        EXPECT_LE(rig.screen->appearProgress(), i.high) << i.at;
    }
    // The reduced curve still ends at the resting offset.
    EXPECT_EQ(rig.screen->heroOffset(), QPointF(-14, 21));
}

// Both rigs are built with identical arguments, so their dot fields must match rect for rect.
TEST(LoudScreen, TheSameSeedGivesTheSamePattern) {
    LoudRig first, second;
    first.window.show();
    second.window.show();
    // Both windows are shown first and then waited on once; the wait lets pending events run for
    // both.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&second.window));
    EXPECT_EQ(first.find<DotField>("vdLoudDots")->rects(), second.find<DotField>("vdLoudDots")->rects());
    // A non-empty result keeps the equality from passing trivially on two empty fields.
    EXPECT_FALSE(first.find<DotField>("vdLoudDots")->rects().empty());
}

// Pictures: each identity after its animation, and one mid-way.
void buildLoudScreens(QWidget* page, AppearanceName) {
    // Static, so each call keeps moving the same clock forward; each shot records its start and
    // advances by its own delay from there.
    static VirtualClock clock;
    struct Shot {
        VDApp app;
        double after;
        const char* hero;
    };
    // Screens stack 388 tall with 16-point gaps, matching LoudPage::pageSize.
    int y = 16;
    for (const Shot& shot : {Shot{VDApp::tonwell, 2, "Hello"}, Shot{VDApp::harborlift, 2, "Ready"},
                             Shot{VDApp::corvale, 2, "Hello"}, Shot{VDApp::tonwell, 0.08, "Hello"}}) {
        const double start = clock.now();
        auto* screen = new VDLoudScreen(
            shot.app, QStringLiteral("01 / 05"),
            "Your headphones, one click away in the menu bar. This short guide sets up the rest.",
            "Get started", true, shot.hero, 7, VDLoudScreen::Secondary{"Skip the guide", [] {}}, [] {}, clock,
            page);
        screen->setGeometry(16, y, 560, 388);
        // appear() is called directly instead of waiting for a show.
        screen->appear();
        // The last shot stops at 0.08 s, so one screen is pictured mid-animation.
        clock.advance(start + shot.after - clock.now());
        y += 388 + 16;
    }
}

struct LoudPage {
    static constexpr const char* name = "LoudScreen";
    // 16 + 4 × (388 + 16) = 1632 points tall.
    static constexpr QSize pageSize{592, 16 + 4 * (388 + 16)};
    static void build(QWidget* page, AppearanceName appearance) { buildLoudScreens(page, appearance); }
};

using LoudSheet = SheetTest<LoudPage>;

// The point (20, 300) lies inside each of the first three screens, which start at y 16, 420 and
// 824. Loud colours are the same in light and dark, so the light value serves both pages.
TEST_F(LoudSheet, RendersEachIdentity) {
    EXPECT_TRUE(sheet->saved());
    for (int page = 0; page < 2; ++page) {
        EXPECT_TRUE(near(sheet->at(page, {20, 300}), VD::loudCoral.resolve(AppearanceName::light)));
        EXPECT_TRUE(near(sheet->at(page, {20, 404 + 300}), VD::loudIndigo.resolve(AppearanceName::light)));
        EXPECT_TRUE(near(sheet->at(page, {20, 808 + 300}), VD::loudTeal.resolve(AppearanceName::light)));
    }
}

} // namespace
} // namespace tw
