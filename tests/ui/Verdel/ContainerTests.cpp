/*
 * Unit tests for single container widgets. Each builds a small tree, sets an identity with
 * setVdApp and an appearance with Appearance::set, renders with render at a pixel ratio over a
 * known ground, and compares sampled pixels with palette colours composited by over. Besides
 * colour, they pin geometry such as sizes, paddings, insets and title and mark positions. They
 * also pin behaviour: click handling, hover, accessible names and roles, and the battery's
 * percent-to-cell mapping. Tables of case structs drive the disc, label and battery tests so every
 * row is checked the same way.
 */
#include "KitRig.h"
#include "Verdel/VDApp.h"
#include "Verdel/VDBattery.h"
#include "Verdel/VDDisc.h"
#include "Verdel/VDLabel.h"
#include "Verdel/VDMenuRow.h"
#include "Verdel/VDPanel.h"
#include "Verdel/VDRule.h"
#include "Verdel/VDWell.h"

#include <QAccessible>
#include <QTest>
#include <gtest/gtest.h>

namespace tw {
namespace {

using namespace kitrig;

// Ground for most renders; off discs, empty cells and outside areas are expected to show it
// unchanged.
const QColor white(255, 255, 255);

// One disc expectation: the flags and identity it is built with, plus the expected side and glyph
// size.
struct DiscCase {
    bool small;
    bool on;
    VDApp app;
    int side;
    qreal glyphSize;
};

TEST(Disc, SizeFillRingAndGlyphByCase) {
    // Size depends only on small: 22 with a 12 glyph, otherwise 28 with a 15 glyph, whatever the
    // identity or state.
    const DiscCase cases[] = {
        {true, false, VDApp::tonwell, 22, 12},
        {false, true, VDApp::harborlift, 28, 15},
        {true, true, VDApp::corvale, 22, 12},
        {false, false, VDApp::harborlift, 28, 15},
    };
    for (const DiscCase& c : cases) {
        QWidget tree;
        setVdApp(&tree, c.app);
        Appearance::set(&tree, AppearanceName::light);
        auto* disc = new VDDisc(GlyphName::head, c.small, c.on, &tree);
        // The parent is sized to the disc so the render covers exactly the disc.
        tree.resize(disc->size());
        EXPECT_EQ(disc->size(), QSize(c.side, c.side));
        EXPECT_EQ(disc->glyphSize(), c.glyphSize);
        const QImage image = render(tree, 4, white);
        const qreal mid = c.side / 2.0;
        // Just inside the edge, clear of the glyph: the accent when on, the page when off.
        const QColor inside = at(image, {2.5, mid});
        const QColor expectedInside = c.on ? c.app.accent().resolve(AppearanceName::light) : white;
        EXPECT_TRUE(near(inside, expectedInside)) << describe(inside);
        // The edge itself: accent when on, the lineStrong ring when off.
        const QColor edge = at(image, {0.4, mid});
        const QColor expectedEdge = c.on ? c.app.accent().resolve(AppearanceName::light)
                                         : over(VD::lineStrong.resolve(AppearanceName::light), white);
        EXPECT_TRUE(near(edge, expectedEdge, 12)) << describe(edge) << " small " << c.small << " on " << c.on;
        // The headphone band's top at the glyph's middle: onAccent when on, ink when off.
        const QColor band = at(image, {mid, mid - c.glyphSize / 3 - 0.2});
        const QColor expectedBand = (c.on ? c.app.onAccent() : VD::ink).resolve(AppearanceName::light);
        EXPECT_TRUE(near(band, expectedBand, 40)) << describe(band);
    }
}

TEST(MenuRow, TitleStartsAfterThePaddingOrTheGlyph) {
    VDMenuRow bare(std::nullopt, "Quit", std::nullopt, {});
    VDMenuRow full(GlyphName::gear, "Settings…", QString("⌘,"), {});
    // Without a glyph the title starts at the 8 padding; with one it starts at 33.
    EXPECT_EQ(bare.titleLeft(), 8);
    EXPECT_EQ(full.titleLeft(), 33);
    EXPECT_EQ(bare.sizeHint().height(), 28);
    // Title, 10 + 8 + 10 at the least, then the shortcut.
    EXPECT_GT(full.sizeHint().width(), bare.sizeHint().width() + 25 + 28);
}

TEST(MenuRow, RunsItsActionOncePerClickAndHighlightsOnlyWhileEnabled) {
    int runs = 0;
    QWidget window;
    window.resize(240, 40);
    auto* row = new VDMenuRow(
        GlyphName::gear, "Settings…", QString("⌘,"), [&] { ++runs; }, &window);
    row->setGeometry(0, 0, 240, 28);
    window.show();
    // Waits until the window is shown so the synthetic clicks and moves below reach a mapped row.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    // The whole row is the hit area, not only its text.
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(200, 14));
    EXPECT_EQ(runs, 1);
    QTest::mouseMove(row, QPoint(120, 10));
    EXPECT_TRUE(row->hover());

    const QColor surface = white;
    // The appearance is set after the hover so the render below draws the hovered state in light
    // colours.
    Appearance::set(&window, AppearanceName::light);
    QImage image = render(*row, 2, surface);
    // At y 2, near the top of the row and clear of the text, the hover highlight is the chip
    // colour over the white ground.
    EXPECT_TRUE(near(at(image, {120, 2}), over(VD::chip.resolve(AppearanceName::light), surface)));

    row->setEnabled(false);
    // A disabled row must not run its action, so the count stays at 1.
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(200, 14));
    EXPECT_EQ(runs, 1);
    image = render(*row, 2, surface);
    EXPECT_TRUE(near(at(image, {120, 2}), surface)) << describe(at(image, {120, 2}));

    // y 38 on the window lies below the 28-high row, so leaving it must clear hover.
    QTest::mouseMove(&window, QPoint(120, 38));
    EXPECT_FALSE(row->hover());

    QAccessibleInterface* access = QAccessible::queryAccessibleInterface(row);
    ASSERT_NE(access, nullptr);
    // The row is exposed as a button named by its title, without the shortcut.
    EXPECT_EQ(access->role(), QAccessible::Button);
    EXPECT_EQ(access->text(QAccessible::Name), "Settings…");
}

// One label expectation: input and settings, then the shown text, pixel size, letter spacing and
// colour. colour refers to a palette entry, so cases must outlive nothing shorter than it.
struct LabelCase {
    const char* text;
    VDLabel::Tone tone;
    bool small;
    VDApp app;
    const char* shown;
    int size;
    qreal tracking;
    const VDColor& colour;
};

TEST(Label, UpperCaseMonoStyleAndToneColour) {
    // Tracking is 0.14 × pixel size: 10 gives 1.4 and the small 9 gives 1.26. Uppercasing "straße"
    // expands ß to SS, so the shown text is longer than the input.
    const LabelCase cases[] = {
        {"Battery", VDLabel::Tone::muted, false, VDApp::tonwell, "BATTERY", 10, 1.4, VD::inkMuted},
        {"Battery", VDLabel::Tone::muted, true, VDApp::tonwell, "BATTERY", 9, 1.26, VD::inkMuted},
        {"straße", VDLabel::Tone::ink, false, VDApp::tonwell, "STRASSE", 10, 1.4, VD::ink},
        {"Loud", VDLabel::Tone::onLoud, false, VDApp::corvale, "LOUD", 10, 1.4, VD::onLoudTeal},
        {"Loud", VDLabel::Tone::onLoud, true, VDApp::harborlift, "LOUD", 9, 1.26, VD::onLoudIndigo},
    };
    for (const LabelCase& c : cases) {
        QWidget tree;
        setVdApp(&tree, c.app);
        Appearance::set(&tree, AppearanceName::dark);
        auto* label = new VDLabel(QString::fromUtf8(c.text), c.tone, c.small, &tree);
        EXPECT_EQ(label->text(), c.shown);
        EXPECT_EQ(label->font().pixelSize(), c.size);
        EXPECT_NEAR(label->font().letterSpacing(), c.tracking, 0.02);
        tree.resize(label->sizeHint() + QSize(4, 0));
        label->resize(label->sizeHint());
        // The darkest or brightest pixel of the text is its colour.
        const QImage image = render(tree, 4, Qt::transparent);
        QColor strongest(0, 0, 0, 0);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixelColor(x, y).alpha() > strongest.alpha())
                    strongest = image.pixelColor(x, y);
        EXPECT_TRUE(near(strongest, c.colour.resolve(AppearanceName::dark), 8))
            << c.text << ": " << describe(strongest);
    }
    // An empty label keeps one line's height.
    VDLabel empty("", VDLabel::Tone::muted, false);
    // Even with no text the hint keeps a line's height rather than collapsing to zero.
    EXPECT_GT(empty.sizeHint().height(), 8);
    VDPanelLabel caption("Devices");
    EXPECT_EQ(caption.text(), "DEVICES");
    // The caption is one label line plus 8, which equals its top margin of 6 plus its bottom
    // margin of 2.
    EXPECT_EQ(caption.sizeHint().height(), VDLabel("x", VDLabel::Tone::muted, false).sizeHint().height() + 8);
    EXPECT_EQ(caption.contentsMargins(), QMargins(8, 6, 8, 2));
}

TEST(Battery, CellsByPercentage) {
    // Thresholds are 10, 30, 50, 70 and 90 for one to five cells; 49 still gives 2. Values below
    // 10, including negatives, give none, and anything from 90 up, however large, gives five.
    const std::pair<std::int64_t, int> cases[] = {{10, 1},  {30, 2},  {49, 2},  {50, 3},
                                                  {70, 4},  {90, 5},  {9, 0},   {0, 0},
                                                  {-10, 0}, {100, 5}, {120, 5}, {1000000, 5}};
    for (const auto& [percent, cells] : cases) {
        EXPECT_EQ(VDBattery::filledCells(percent), cells) << percent;
        // The widget is built with the same unclamped percent, so its drawing must agree with
        // filledCells.
        VDBattery battery("L", "Left", percent);
        Appearance::set(&battery, AppearanceName::light);
        battery.resize(battery.sizeHint());
        const QImage image = render(battery, 4, white);
        for (int i = 0; i < VDBattery::cellCount; ++i) {
            // The centre of each cell is ink when filled and white when empty.
            const QColor centre = at(image, battery.cellRect(i).center());
            EXPECT_TRUE(near(centre, i < cells ? VD::ink.resolve(AppearanceName::light) : white, 10))
                << percent << "% cell " << i << ": " << describe(centre);
        }
        // An empty cell is a muted ring.
        if (cells < VDBattery::cellCount) {
            const QRectF last = battery.cellRect(4);
            const QColor edge = at(image, {last.left() + 0.4, last.center().y()});
            EXPECT_TRUE(near(edge, VD::inkMuted.resolve(AppearanceName::light), 40)) << describe(edge);
        }
    }
}

TEST(Battery, OneAccessibleElementWithItsOwnLabel) {
    VDBattery battery("C", "Case", 40);
    QAccessibleInterface* access = QAccessible::queryAccessibleInterface(&battery);
    ASSERT_NE(access, nullptr);
    // The accessible name joins the second constructor argument and the percent; with no children,
    // assistive tools read it as one element.
    EXPECT_EQ(access->text(QAccessible::Name), "Case, 40 percent");
    EXPECT_EQ(access->childCount(), 0);
    VDBattery odd("L", "Left", -10);
    // The name keeps the raw -10, although the drawing clamps it to zero cells.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&odd)->text(QAccessible::Name), "Left, -10 percent");
}

TEST(Rule, StartsAtItsInsetAndRunsToTheEnd) {
    for (qreal inset : {0.0, 44.0}) {
        QWidget tree;
        Appearance::set(&tree, AppearanceName::dark);
        auto* rule = new VDRule(inset, &tree);
        tree.resize(200, 1);
        rule->setGeometry(0, 0, 200, 1);
        // A black ground makes any pixel the rule leaves unpainted obvious.
        const QImage image = render(tree, 2, Qt::black);
        const QColor line = over(VD::line.resolve(AppearanceName::dark), Qt::black);
        if (inset > 0) {
            // Only a nonzero inset leaves a point before the line to check.
            EXPECT_TRUE(near(at(image, {inset - 1, 0.5}), Qt::black));
        }
        EXPECT_TRUE(near(at(image, {inset + 1, 0.5}), line)) << describe(at(image, {inset + 1, 0.5}));
        // The line reaches the last point of the 200-wide rule.
        EXPECT_TRUE(near(at(image, {199.5, 0.5}), line));
    }
}

TEST(Panel, IsExactlyItsWidthAndLaysContentOutInsideThePadding) {
    // A child that can grow to fill the width, against a label that cannot.
    auto* wide = new QWidget;
    wide->setMinimumWidth(100);
    wide->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    wide->setFixedHeight(20);
    auto* narrow = new VDLabel("Left", VDLabel::Tone::muted, false);
    VDPanel panel(300, {wide, narrow});
    panel.adjustSize();
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    EXPECT_EQ(panel.width(), 300);
    // The growable child fills 300 − 2 × 8 = 284, starting at the 8 padding.
    EXPECT_EQ(wide->geometry(), QRect(8, 8, 284, 20));
    // What cannot grow stays at the leading edge.
    EXPECT_EQ(narrow->x(), 8);
    EXPECT_EQ(narrow->width(), narrow->sizeHint().width());
    // Padding of 8 top and bottom with the children stacked and no gap between them.
    EXPECT_EQ(panel.height(), 8 + 20 + narrow->height() + 8);

    Appearance::set(&panel, AppearanceName::light);
    const QImage image = render(panel, 2, Qt::black);
    // Rounded corner: the very corner is outside, the ring runs along the edge, the body is surface.
    EXPECT_TRUE(near(at(image, {1, 1}), Qt::black));
    EXPECT_TRUE(near(at(image, {150, 0.5}), over(VD::lineStrong.resolve(AppearanceName::light), white), 12))
        << describe(at(image, {150, 0.5}));
    // 4 down on the body is surface, which resolves to white in the light appearance.
    EXPECT_TRUE(near(at(image, {150, 4}), white));
}

TEST(Panel, HeaderShowsTheNameAndTheAccessoryAtTheTrailingEdge) {
    auto* accessory = new QWidget;
    accessory->setFixedSize(24, 24);
    VDPanelHeader header(VDApp::harborlift, accessory);
    header.resize(284, header.sizeHint().height());
    header.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&header));
    // 34 = 4 top padding + the 24-high accessory + 6 below.
    EXPECT_EQ(header.height(), 4 + 24 + 6);
    // The accessory's right edge stops at the 8 padding: 284 − 8 = 276.
    EXPECT_EQ(accessory->geometry().right() + 1, 284 - 8);
    // The name starts at 34 = 8 padding + 18 mark + 8 gap.
    EXPECT_EQ(header.nameText()->x(), 34);
    // The 18-square mark is centred on the accessory's middle line at 4 + 12 = 16, so its top is
    // 16 − 9 = 7.
    EXPECT_EQ(header.markRect(), QRectF(8, 4 + 12 - 9, 18, 18));
    // Assistive tools see the name as text and no mark.
    QAccessibleInterface* access = QAccessible::queryAccessibleInterface(&header);
    ASSERT_NE(access, nullptr);
    // Two accessible children, the first being the name as static text.
    ASSERT_EQ(access->childCount(), 2);
    EXPECT_EQ(access->child(0)->role(), QAccessible::StaticText);
    EXPECT_EQ(access->child(0)->text(QAccessible::Name), "Harborlift");
}

TEST(Panel, SeparatorIsAnElevenPointBandWithAnInsetHairline) {
    QWidget tree;
    Appearance::set(&tree, AppearanceName::light);
    auto* separator = new VDPanelSeparator(&tree);
    tree.resize(100, 11);
    separator->setGeometry(0, 0, 100, 11);
    EXPECT_EQ(separator->height(), 11);
    const QImage image = render(tree, 2, white);
    const QColor line = over(VD::line.resolve(AppearanceName::light), white);
    // The hairline is at the band's middle, y 5.5, and inset, so x 7 stays white while x 50 is the
    // line colour.
    EXPECT_TRUE(near(at(image, {50, 5.5}), line, 3)) << describe(at(image, {50, 5.5}));
    EXPECT_TRUE(near(at(image, {7, 5.5}), white, 1));
    // One point above the hairline is white, so the line is a single point thick.
    EXPECT_TRUE(near(at(image, {50, 4.5}), white, 1));
}

TEST(Well, ClipsItsContentToTheRoundedOutline) {
    class Red : public QWidget {
    protected:
        void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Qt::red); }
    };
    QWidget window;
    window.resize(140, 100);
    auto* well = new VDWell(new Red, &window);
    well->setGeometry(10, 10, 120, 80);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The content is laid out to fill the well exactly.
    EXPECT_EQ(well->content()->geometry(), QRect(0, 0, 120, 80));
    const QImage image = render(window, 2, white);
    EXPECT_TRUE(near(at(image, {70, 50}), Qt::red));
    // Just inside the top edge the content still shows, with a looser tolerance for the edge's
    // antialiasing.
    EXPECT_TRUE(near(at(image, {70, 10.5}), Qt::red, 20));
    // Just inside the well's top-left corner, and likewise the bottom-right, the rounded cut
    // leaves the white ground.
    EXPECT_TRUE(near(at(image, {11, 11}), white));
    EXPECT_TRUE(near(at(image, {129, 89}), white));
    // Smooth, not stepped: somewhere along the corner's diagonal a pixel is part red.
    bool blended = false;
    // Along the corner's diagonal, a green channel strictly between pure red's 0 and white's 255
    // marks a partly covered pixel.
    for (qreal d = 0; d < 8; d += 0.5) {
        const QColor c = at(image, {10 + d, 10 + d});
        blended = blended || (c.green() > 30 && c.green() < 225);
    }
    EXPECT_TRUE(blended);
}

// The content lands where it lies at every pixel ratio: left half red, right half blue, nothing outside.
TEST(Well, PlacesItsContentAtEveryPixelRatio) {
    // Red left half and blue right half; the right half takes the remainder so odd widths leave no
    // gap.
    class Halves : public QWidget {
    protected:
        void paintEvent(QPaintEvent*) override {
            QPainter painter(this);
            painter.fillRect(QRect(0, 0, width() / 2, height()), Qt::red);
            painter.fillRect(QRect(width() / 2, 0, width() - width() / 2, height()), Qt::blue);
        }
    };
    for (int ratio : {1, 2, 4}) {
        QWidget window;
        window.resize(200, 140);
        auto* frame = new QWidget(&window); // nested, as in a screen's layout
        frame->setGeometry(20, 16, 170, 110);
        auto* well = new VDWell(new Halves, frame);
        well->setGeometry(12, 10, 120, 80);
        // The same logical samples are checked at ratios 1, 2 and 4, so any offset that scales
        // with the ratio would move a half across a sample.
        const QImage image = render(window, ratio, white);
        // The well spans x 32...152 and y 26...106 of the window.
        for (QPointF red : {QPointF(50, 66), QPointF(90, 40), QPointF(90, 92)})
            EXPECT_TRUE(near(at(image, red), Qt::red)) << ratio << "x at " << red.x() << ", " << red.y();
        for (QPointF blue : {QPointF(94, 66), QPointF(134, 40), QPointF(134, 92)})
            EXPECT_TRUE(near(at(image, blue), Qt::blue)) << ratio << "x at " << blue.x() << ", " << blue.y();
        // Samples lie left, right, above and below the well, in the free window area, and at (33,
        // 27), inside the rounded top-left corner.
        for (QPointF outside : {QPointF(28, 66), QPointF(156, 66), QPointF(92, 22), QPointF(92, 110),
                                QPointF(180, 130), QPointF(33, 27)})
            EXPECT_TRUE(near(at(image, outside), white))
                << ratio << "x at " << outside.x() << ", " << outside.y();
    }
}

} // namespace
} // namespace tw
