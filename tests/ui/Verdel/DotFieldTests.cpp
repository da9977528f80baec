/*
 * Pins DotField::layout, which places a seeded grid of dots and bars that keep clear of calm
 * zones, against exact rectangles, and checks the DotField widget that draws that layout. Layout
 * takes a size, a cell size, a seed, a density, a ramp, a margin and the calm zones, and returns
 * marks in a fixed order; the same inputs always give the same marks, so expectations can be
 * exact. View tests render the widget for each app and probe its rounded path, and a sheet page
 * puts each app's field on a loud ground for rendering in light and dark.
 */
#include "SheetRig.h"
#include "Verdel/DotField.h"

#include <QAccessible>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

namespace tw {
namespace {

using namespace kitrig;
using Rects = std::vector<DotFieldRect>;
using Zones = std::vector<DotFieldZone>;

// One layout call's inputs with its exact expected output; what names the case in failure
// messages.
struct LayoutCase {
    const char* what;
    QSizeF size;
    double cell;
    std::uint32_t seed;
    double density;
    double ramp;
    double margin;
    Zones calm;
    // With a 20-point cell a dot is 12 by 12, inset 4 in its cell, and a bar over two cells is 12
    // + 20 = 32 long; in the 110 by 50 case the 5 × 2 grid leaves 10 by 10 over, and centring it
    // moves the first dot from 4 to 9.
    Rects expected;
};

// The published examples, rectangle for rectangle in order.
const LayoutCase layoutCases[] = {
    {"no zones",
     {100, 60},
     20,
     1,
     1,
     1,
     0,
     {},
     {{4, 4, 12, 32},
      {24, 4, 12, 12},
      {44, 4, 12, 12},
      {64, 4, 12, 12},
      {84, 4, 12, 12},
      {24, 24, 12, 32},
      {44, 24, 12, 32},
      {64, 24, 12, 12},
      {84, 24, 12, 12},
      {4, 44, 12, 12},
      {64, 44, 12, 12},
      {84, 44, 12, 12}}},
    {"centred, horizontal bar",
     {110, 50},
     20,
     3,
     1,
     1,
     0,
     {},
     {{9, 9, 12, 32},
      {29, 9, 12, 12},
      {49, 9, 12, 12},
      {69, 9, 32, 12},
      {29, 29, 32, 12},
      {69, 29, 12, 12},
      {89, 29, 12, 12}}},
    {"calm capsule",
     {100, 60},
     20,
     8,
     0.72,
     50,
     2,
     {{50, 30, 10, 10}},
     {{4, 4, 12, 12}, {84, 24, 12, 12}, {4, 44, 12, 12}, {24, 44, 12, 12}}},
};

// EXPECT_EQ compares the vectors element by element, so the order of marks is pinned along with
// the marks.
TEST(DotFieldLayout, ReproducesThePublishedExamples) {
    for (const LayoutCase& c : layoutCases)
        EXPECT_EQ(DotField::layout(c.size, c.cell, c.seed, c.density, c.ramp, c.margin, c.calm), c.expected)
            << c.what;
}

TEST(DotFieldLayout, StepPanelPattern) {
    // The third zone has a horizontal extent of 0, which makes it a circle of radius 70 around
    // (50, 330).
    const Zones calm{{50, 20, 30, 18}, {66, 116, 30, 72}, {50, 330, 0, 70}};
    const Rects rects = DotField::layout({206, 388}, 20, 8, 0.72, 50, 2, calm);
    ASSERT_EQ(rects.size(), 42u);
    int dots = 0, vertical = 0, longVertical = 0, horizontal = 0;
    for (const DotFieldRect& r : rects) {
        dots += r.width == 12 && r.height == 12;
        vertical += r.width == 12 && r.height > 12;
        // 52 = 12 + 2 × 20: a bar spanning three cells.
        longVertical += r.height == 52;
        horizontal += r.width > 12;
    }
    EXPECT_EQ(dots, 34);
    EXPECT_EQ(vertical, 8);
    EXPECT_EQ(longVertical, 2);
    EXPECT_EQ(horizontal, 0);
    // The 10 × 19 grid of 20-point cells leaves 6 by 8 over in 206 by 388; centring puts the first
    // cell at (3, 4) and its dot at (7, 8), so x = 107 is column 5 and the last mark's y = 368 is
    // row 18.
    EXPECT_EQ(rects[0], (DotFieldRect{107, 8, 12, 12}));
    EXPECT_EQ(rects[1], (DotFieldRect{127, 8, 12, 12}));
    EXPECT_EQ(rects[2], (DotFieldRect{147, 8, 12, 12}));
    EXPECT_EQ(rects.back(), (DotFieldRect{147, 368, 12, 12}));
    // Redrawn or relaunched, the pattern is the same.
    EXPECT_EQ(DotField::layout({206, 388}, 20, 8, 0.72, 50, 2, calm), rects);
}

TEST(DotFieldLayout, StreamDrawsMatchTheGenerator) {
    struct Draws {
        std::uint32_t seed;
        double first[3];
    };
    // The k-th draw of a seed's stream is mulberry32Mix of the seed advanced by k increments; the
    // expected fractions fix three draws for each of the seeds 1, 8 and 3 used in the cases above.
    for (const Draws& d :
         {Draws{1, {0.62707394, 0.00273572, 0.52744703}}, Draws{8, {0.15629516, 0.62519226, 0.30066458}},
          Draws{3, {0.720227, 0.038662, 0.456192}}})
        for (std::uint32_t k = 0; k < 3; ++k)
            EXPECT_NEAR(mulberry32Mix(d.seed + (k + 1) * mulberry32Increment), d.first[k], 1e-6)
                << "seed " << d.seed << " draw " << k + 1;
}

TEST(DotFieldLayout, FieldsWithoutAGridAreEmpty) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Empty {
        const char* what;
        QSizeF size;
        double cell;
    };
    // Each input leaves no whole row or column, or a count too large for an integer, and layout
    // must return no marks rather than fail.
    for (const Empty& e :
         {Empty{"less than a cell high", {100, 19.9}, 20}, Empty{"less than a cell wide", {19.9, 100}, 20},
          Empty{"zero size", {0, 0}, 20}, Empty{"negative size", {-100, -100}, 20},
          Empty{"zero cell", {100, 100}, 0}, Empty{"negative cell", {100, 100}, -20},
          Empty{"NaN cell", {100, 100}, nan}, Empty{"infinite width", {inf, 100}, 20},
          Empty{"NaN height", {100, nan}, 20}, Empty{"grid beyond an integer", {1e300, 40}, 20}})
        EXPECT_TRUE(DotField::layout(e.size, e.cell, 1, 1, 1, 0, {}).empty()) << e.what;
}

TEST(DotFieldLayout, CalmZonesKeepTheirMarginQuiet) {
    // A wide band across the middle and a circle in a corner: no mark comes within the margin.
    const Zones calm{{200, 100, 1000, 10}, {0, 0, 0, 60}};
    const double margin = 4;
    // With a 10-point cell a mark is its cells less 4, inset 2, so r.x + 3 is a cell's centre;
    // density 1 with a ramp of 1e-9 puts a mark on every clear cell.
    const Rects rects = DotField::layout({400, 200}, 10, 5, 1, 1e-9, margin, calm);
    ASSERT_FALSE(rects.empty());
    for (const DotFieldRect& r : rects) {
        // Every cell a mark covers has its centre clear.
        for (double cy = r.y + 3; cy < r.y + r.height; cy += 10)
            for (double cx = r.x + 3; cx < r.x + r.width; cx += 10) {
                EXPECT_GE(std::abs(cy - 100) - 10, margin) << cx << "," << cy;
                EXPECT_GE(std::hypot(cx, cy) - 60, margin) << cx << "," << cy;
            }
    }
    // Full density past a vanishing ramp: every clear cell is covered, bars included.
    double covered = 0;
    for (const DotFieldRect& r : rects)
        covered += (r.width + 4) * (r.height + 4) / 100;
    int clearCells = 0;
    for (int row = 0; row < 20; ++row)
        for (int col = 0; col < 40; ++col) {
            const double cx = col * 10 + 5, cy = row * 10 + 5;
            // A cell is clear when its centre is at least margin beyond both zones, the same test
            // applied to the marks above.
            clearCells += std::abs(cy - 100) - 10 >= margin && std::hypot(cx, cy) - 60 >= margin;
        }
    EXPECT_DOUBLE_EQ(covered, clearCells);
}

TEST(DotFieldView, DrawsOnePathInTheIdentitysDotColourAndHidesFromAccessibility) {
    const Zones calm{{50, 20, 30, 18}, {66, 116, 30, 72}, {50, 330, 0, 70}};
    for (VDApp app : VDApp::allCases) {
        // Built with the layout's arguments, so rects() must equal a fresh layout call.
        DotField field(app, {206, 388}, 20, 8, 0.72, 50, 2, calm);
        EXPECT_EQ(field.size(), QSize(206, 388));
        EXPECT_EQ(field.rects(), DotField::layout({206, 388}, 20, 8, 0.72, 50, 2, calm));
        const QImage image = render(field, 2);
        // The middle of the first dot, and a spot between marks.
        EXPECT_TRUE(near(at(image, {113, 14}), DotField::dotColor(app).resolve(AppearanceName::light)))
            << describe(at(image, {113, 14}));
        // (113, 14) is the centre of the first mark (107, 8, 12, 12); (2, 2) lies before any mark
        // and has alpha 0, so the view leaves its background unpainted.
        EXPECT_EQ(at(image, {2, 2}).alpha(), 0);
        QAccessibleInterface* access = QAccessible::queryAccessibleInterface(&field);
        ASSERT_NE(access, nullptr);
        // The field's accessible state is invisible.
        EXPECT_TRUE(access->state().invisible);
    }
    // Comparing addresses checks that dotColor returns the token objects themselves, one for each
    // app.
    EXPECT_EQ(&DotField::dotColor(VDApp::tonwell), &VD::loudCoralDot);
    EXPECT_EQ(&DotField::dotColor(VDApp::harborlift), &VD::loudIndigoDot);
    EXPECT_EQ(&DotField::dotColor(VDApp::corvale), &VD::loudTealDot);
}

TEST(DotFieldView, DotsAndBarsAreFullyRounded) {
    const Rects rects{{4, 4, 12, 12}, {24, 4, 12, 32}};
    const QPainterPath path = DotField::path(rects, 20);
    // A dot is a circle of radius 6: its corner stays empty, its edge midpoints are inside.
    EXPECT_FALSE(path.contains(QPointF(4.6, 4.6)));
    EXPECT_TRUE(path.contains(QPointF(10, 4.3)));
    // A bar's ends are half circles.
    EXPECT_FALSE(path.contains(QPointF(24.6, 35.4)));
    // (30, 35.7) is on the bar's axis 0.3 above its bottom end, inside the cap, while (24.6, 35.4)
    // beside it falls outside the rounding.
    EXPECT_TRUE(path.contains(QPointF(30, 35.7)));
    EXPECT_TRUE(path.contains(QPointF(24.3, 20)));
}

// Each app gets a 206 by 388 loud ground, 230 points right of the one before, with a field in the
// step panel's pattern as its child.
void buildDotFields(QWidget* page, AppearanceName) {
    const DotFieldZone calmZones[] = {{50, 20, 30, 18}, {66, 116, 30, 72}, {50, 330, 0, 70}};
    int x = 24;
    for (VDApp app : VDApp::allCases) {
        auto* ground = new LoudGround(page);
        setVdApp(ground, app);
        ground->setGeometry(x, 24, 206, 388);
        new DotField(app, {206, 388}, 20, 8, 0.72, 50, 2, Zones(std::begin(calmZones), std::end(calmZones)),
                     ground);
        x += 230;
    }
}

struct DotFieldPage {
    static constexpr const char* name = "DotField";
    // 436 = 24 + 388 + 24 keeps the grounds' 24-point margin below as well as above.
    static constexpr QSize pageSize{714, 436};
    static void build(QWidget* page, AppearanceName appearance) { buildDotFields(page, appearance); }
};

using DotFieldSheet = SheetTest<DotFieldPage>;

TEST_F(DotFieldSheet, RendersInBothAppearances) {
    // Pages 0 and 1 are the two appearances; (24 + 113, 24 + 14) is the first ground's first dot
    // centre, expected in the coral token that dotColor gives tonwell.
    EXPECT_TRUE(sheet->saved());
    // The dot colour is fixed: the same in light and dark.
    for (int page = 0; page < 2; ++page)
        EXPECT_TRUE(
            near(sheet->at(page, {24 + 113, 24 + 14}), VD::loudCoralDot.resolve(AppearanceName::light)));
}

} // namespace
} // namespace tw
