/*
 * Tests for the shared geometry of glyphs, app marks and rounded corners. GlyphName lists 41 icons
 * with case-sensitive raw values, and each builds its path from commands in a 24-unit grid;
 * VDKitGlyph is the native twin built from the same commands, and the two differ only in how they
 * draw rounded rectangles. Marks come from VDApp and MarkGeometry in their own coordinates, and
 * MarkShape fits the 64-unit drawing box into a rectangle while keeping its proportions.
 * continuousRoundedRect and circularRoundedRect are checked for staying on their rectangle, for
 * turning without kinks and for the shape of their corners.
 */
#include "Verdel/AppKit/VDKitGlyph.h"
#include "Verdel/AppKit/VDKitMark.h"
#include "Verdel/ContinuousCorners.h"
#include "Verdel/GlyphName.h"
#include "Verdel/MarkGeometry.h"

#include <QLineF>
#include <cmath>
#include <gtest/gtest.h>
#include <set>

namespace tw {
namespace {

// Puts the tested point into the failure message, since most shape checks here are single points.
void expectInside(const QPainterPath& path, const QPointF& p, bool inside) {
    EXPECT_EQ(path.contains(p), inside) << "at " << p.x() << ", " << p.y();
}

TEST(Glyphs, FortyOneCasesWithExactCaseSensitiveRawValues) {
    const auto& cases = GlyphName::allCases();
    std::set<std::string_view> raws;
    for (size_t i = 0; i < cases.size(); ++i) {
        const GlyphName name = cases[i];
        // allCases is in enum order, so each case's index equals its value.
        EXPECT_EQ(int(name.operator GlyphName::Value()), int(i));
        EXPECT_EQ(GlyphName::fromRawValue(name.rawValue()), name);
        EXPECT_EQ(VDKitGlyph::fromRawValue(name.rawValue()), VDKitGlyph(name));
        raws.insert(name.rawValue());
    }
    // 41 distinct raw values prove that no two cases share a spelling.
    EXPECT_EQ(raws.size(), 41u);
    EXPECT_EQ(GlyphName(cases.front()).rawValue(), "apps");
    EXPECT_EQ(GlyphName(cases.back()).rawValue(), "wins");
    EXPECT_EQ(GlyphName::fromRawValue("playpause"), GlyphName::playpause);
    // Lookup is case sensitive and an empty string matches nothing, so both give no value.
    EXPECT_FALSE(GlyphName::fromRawValue("Playpause").has_value());
    EXPECT_FALSE(GlyphName::fromRawValue("").has_value());
}

TEST(Glyphs, EveryGlyphKeepsInsideTheBoxOnBothSides) {
    for (GlyphName name : GlyphName::allCases()) {
        for (const QPainterPath& path : {name.path(), VDKitGlyph(name).path()}) {
            ASSERT_FALSE(path.isEmpty()) << name.rawValue();
            // controlPointRect includes Bezier control points, so this is stricter than the drawn
            // bounds.
            const QRectF bounds = path.controlPointRect();
            // Every glyph keeps a 2.5-unit margin inside the 24-unit grid, with 1e-9 of slack for
            // rounding.
            const bool inside = bounds.left() >= 2.5 - 1e-9 && bounds.top() >= 2.5 - 1e-9 &&
                                bounds.right() <= 21.5 + 1e-9 && bounds.bottom() <= 21.5 + 1e-9;
            EXPECT_TRUE(inside) << name.rawValue() << ": " << bounds.left() << ", " << bounds.top() << " to "
                                << bounds.right() << ", " << bounds.bottom();
        }
    }
}

TEST(Glyphs, OnlyRoundedRectanglesDifferBetweenTheTwoSides) {
    for (GlyphName name : GlyphName::allCases()) {
        bool rounded = false;
        for (const PathCommand& c : name.commands())
            rounded = rounded || c.kind == PathCommand::roundedRect;
        const QPainterPath widgetSide = name.path();
        const QPainterPath nativeSide = VDKitGlyph(name).path();
        // Paths match exactly only for glyphs with no rounded rectangle, since that is the single
        // place where the corner styles differ.
        EXPECT_EQ(widgetSide == nativeSide, !rounded) << name.rawValue();
        // Both corner styles keep to the same rectangle, so widths agree even where the outlines
        // differ.
        EXPECT_NEAR(widgetSide.boundingRect().width(), nativeSide.boundingRect().width(), 1e-6)
            << name.rawValue();
    }
}

TEST(Glyphs, PlusInAWideRectangleIsCentredAtScaleOne) {
    // For 48x24 the scale is min(48/24, 24/24) = 1 and the grid is moved (48 - 24) / 2 = 12 right,
    // so grid point 12,5.5 lands at 24,5.5.
    const QPainterPath path = GlyphShape{GlyphName::plus}.path(QRectF(0, 0, 48, 24));
    // Two move-and-line pairs give four elements: the vertical stroke, then the horizontal one.
    ASSERT_EQ(path.elementCount(), 4);
    EXPECT_EQ(QPointF(path.elementAt(0)), QPointF(24, 5.5));
    EXPECT_EQ(QPointF(path.elementAt(1)), QPointF(24, 18.5));
    EXPECT_EQ(QPointF(path.elementAt(2)), QPointF(17.5, 12));
    EXPECT_EQ(QPointF(path.elementAt(3)), QPointF(30.5, 12));
    // A tall rectangle fits the width instead, still centred.
    const QRectF tall = GlyphShape{GlyphName::plus}.path(QRectF(10, 0, 12, 40)).boundingRect();
    // For 12x40 the scale is 12/24 = 0.5 and the grid is moved (40 - 12) / 2 = 14 down; the plus
    // spans 5.5 to 18.5, which becomes 2.75 to 9.25, so it is 6.5 wide, starts at 10 + 2.75 and at
    // 14 + 2.75 = 20 - 3.25.
    EXPECT_EQ(tall, QRectF(10 + 2.75, 20 - 3.25, 6.5, 6.5));
}

TEST(Marks, TonwellInSixtyFourSquare) {
    const QPainterPath path = MarkShape{VDApp::tonwell}.path(QRectF(0, 0, 64, 64));
    // Winding fill keeps the overlapping dot and bars filled as a union; odd-even fill would punch
    // holes where they cross.
    EXPECT_EQ(path.fillRule(), Qt::WindingFill);
    EXPECT_NEAR(path.boundingRect().left(), 5.5, 1e-9);
    // The dot's left edge, on the centre line y = 32.
    expectInside(path, {5.6, 32}, true);
    expectInside(path, {5.4, 32}, false);
    // The tall bar runs from 5.5 to 58.5 along x = 32.
    expectInside(path, {32, 5.6}, true);
    expectInside(path, {32, 5.4}, false);
    expectInside(path, {32, 58.4}, true);
    expectInside(path, {32, 58.6}, false);
    // Round ends: the bar's top corner is cut away.
    expectInside(path, {25.2, 6}, false);
}

TEST(Marks, CorvaleOutlineAndDot) {
    // markPath stays in the mark's own coordinates and includes the stroke outlined at width 15,
    // so the arms at x 41 and 79 reach 33.5 and 86.5, and the bottom curve at 82 reaches 89.5.
    const QPainterPath path = VDApp(VDApp::corvale).markPath();
    EXPECT_EQ(path.fillRule(), Qt::WindingFill);
    const QRectF bounds = path.boundingRect();
    EXPECT_NEAR(bounds.top(), 30.5, 1e-6);
    // Looser tolerance on the sides reached by the stroked curve, whose outline is approximated.
    EXPECT_NEAR(bounds.bottom(), 89.5, 0.01);
    EXPECT_NEAR(bounds.left(), 33.5, 0.01);
    EXPECT_NEAR(bounds.right(), 86.5, 0.01);
    // The U's round ends reach up to 40.5 above the arms' ends at y = 48.
    for (qreal x : {41.0, 79.0}) {
        expectInside(path, {x, 40.7}, true);
        expectInside(path, {x, 40.3}, false);
        // Round, not square: the corner of the cap is empty.
        expectInside(path, {x - 7, 41}, false);
    }
    expectInside(path, {60, 89.3}, true);
    expectInside(path, {60, 89.7}, false);
    // The inside of the U stays open; the dot spans 30.5 to 45.5 above it.
    expectInside(path, {60, 60}, false);
    expectInside(path, {60, 30.7}, true);
    expectInside(path, {60, 45.3}, true);
    expectInside(path, {60, 46}, false);
}

TEST(Marks, EveryMarkKeepsToItsDrawingBoxAndTheNativeTwinSharesIt) {
    for (VDApp app : VDApp::allCases) {
        const QRectF bounds = app.markPath().boundingRect();
        // Every mark's bounds fit inside MarkGeometry's drawing box.
        EXPECT_TRUE(MarkGeometry::drawingBox.contains(bounds)) << app.rawValue();
        const VDKitMark twin(app);
        EXPECT_EQ(twin.rawValue(), app.rawValue());
        EXPECT_EQ(twin.fill().boundingRect(), MarkGeometry::fill(app).boundingRect()) << app.rawValue();
        // Only the mark with a stroked outline gives the native twin a non-empty stroke.
        EXPECT_EQ(twin.stroke().isEmpty(), app != VDApp::corvale);
    }
    const QRectF harborlift = VDApp(VDApp::harborlift).markPath().boundingRect();
    // Union of the tall bar (x 33.5, y 33.5 to 86.5) and of the wide bar and ellipse that both end
    // at 86.5 on the right.
    EXPECT_EQ(harborlift, QRectF(33.5, 33.5, 53, 53));
    // Fitting keeps proportions: a wide rectangle centres the 64-unit box on its height.
    const QRectF wide = MarkShape{VDApp::harborlift}.path(QRectF(0, 0, 256, 128)).boundingRect();
    // For 256x128 the scale is 128/64 = 2 and the box is moved (256 - 128) / 2 = 64 right, so the
    // 5.5 margin doubles.
    EXPECT_NEAR(wide.left(), 64 + 5.5 * 2, 1e-9);
    EXPECT_NEAR(wide.top(), 5.5 * 2, 1e-9);
}

struct CornerCase {
    QRectF rect;
    qreal radius;
};

TEST(ContinuousCorners, StaysOnItsRectangleAndMeetsTheEdgesSmoothly) {
    // Cases include a radius twice the square's half side (40 on 20x20) and a flat 40x8 bar; the
    // path must still meet all four sides exactly.
    const CornerCase cases[] = {
        {{0, 0, 100, 60}, 12},  {{3, 13.5, 4.5, 7}, 1.8}, {{4, 4, 6.5, 6.5}, 1.8},
        {{10, 10, 20, 20}, 40}, {{0, 0, 40, 8}, 3.5},
    };
    for (const CornerCase& c : cases) {
        const QPainterPath path = continuousRoundedRect(c.rect, c.radius);
        EXPECT_NEAR(path.boundingRect().left(), c.rect.left(), 1e-9);
        EXPECT_NEAR(path.boundingRect().right(), c.rect.right(), 1e-9);
        EXPECT_NEAR(path.boundingRect().top(), c.rect.top(), 1e-9);
        EXPECT_NEAR(path.boundingRect().bottom(), c.rect.bottom(), 1e-9);
        // Control points, not only the drawn curve, must stay inside the rectangle.
        EXPECT_TRUE(c.rect.adjusted(-1e-9, -1e-9, 1e-9, 1e-9).contains(path.controlPointRect()));
        // No kinks: walking the outline, the direction never turns by much between close samples.
        QPointF previous = path.pointAtPercent(0);
        QPointF previousDirection;
        qreal worst = 0;
        // 2000 samples make each step small enough that a true corner would show as a turn near 90
        // degrees.
        for (int i = 1; i <= 2000; ++i) {
            const QPointF p = path.pointAtPercent(i / 2000.0);
            const QPointF d = p - previous;
            // Samples can coincide where segments join; a zero-length step has no direction and is
            // skipped.
            if (std::hypot(d.x(), d.y()) < 1e-9)
                continue;
            if (!previousDirection.isNull()) {
                const qreal cross = previousDirection.x() * d.y() - previousDirection.y() * d.x();
                const qreal dot = QPointF::dotProduct(previousDirection, d);
                // atan2 of the cross and dot products gives the unsigned angle between successive
                // steps, right across the full 0 to 180 degree range.
                worst = std::max(worst, std::atan2(std::abs(cross), dot) * 180 / M_PI);
            }
            previousDirection = d;
            previous = p;
        }
        EXPECT_LT(worst, 15) << c.rect.width() << "x" << c.rect.height() << " r " << c.radius;
    }
}

TEST(ContinuousCorners, HalfTheShortSideGivesHalfCircleEnds) {
    // A 15-wide bar with radius 7.5 has ends centred at 33.5 + 7.5 = 41 and 86.5 - 7.5 = 79, on x
    // = 60.
    const QPainterPath bar = continuousRoundedRect(QRectF(52.5, 33.5, 15, 53), 7.5);
    for (int degrees = 0; degrees <= 180; degrees += 15) {
        const qreal a = degrees * M_PI / 180;
        for (qreal cy : {41.0, 79.0}) {
            const qreal sign = cy < 60 ? -1 : 1;
            // Points 7.3 from each end's centre must be inside and points 7.7 from it outside,
            // every 15 degrees around the outer half.
            expectInside(bar, {60 + 7.3 * std::cos(a), cy + sign * 7.3 * std::sin(a)}, true);
            expectInside(bar, {60 + 7.7 * std::cos(a), cy + sign * 7.7 * std::sin(a)}, false);
        }
    }
}

TEST(ContinuousCorners, CornerEasesFurtherInThanACircularOne) {
    const QRectF rect(0, 0, 100, 100);
    const QPainterPath continuous = continuousRoundedRect(rect, 20);
    const QPainterPath circular = circularRoundedRect(rect, 20);
    // The middle of the corner is the same circle...
    for (const QPainterPath& path : {continuous, circular}) {
        // At 45 degrees a radius-20 circular corner passes 20 - 20/√2 ≈ 5.86 along each axis, so
        // 6,6 is inside and 5.7,5.7 outside for both.
        expectInside(path, {6.0, 6.0}, true);
        expectInside(path, {5.7, 5.7}, false);
    }
    // ...but the continuous corner leaves the straight edge earlier and eases into the arc.
    expectInside(circular, {20, 0.1}, true);
    // The circular arc meets the top edge at x = 20, so it is filled just below; the continuous
    // corner has already curved away there.
    expectInside(continuous, {20, 0.1}, false);
    expectInside(continuous, {20, 0.3}, true);
    expectInside(circular, {15, 0.7}, true);
    expectInside(continuous, {15, 0.7}, false);
}

} // namespace
} // namespace tw
