/*
 * Builds a reference sheet of container widgets and checks sampled pixels in its renderings. The
 * widgets are a menu panel with its header, rows, captions and batteries, plus discs, labels,
 * rules, a well and a battery scale. buildContainers places everything at absolute positions and
 * names the panel and two rows so the tests can find them again through sheet->placeOf.
 * ContainerSheetPage hands the sheet name, page size and build function to SheetTest. Each test
 * loops over rendering indices 0 and 1 and resolves palette colours for the appearance that
 * appearanceOf gives for that index before comparing.
 */
#include "SheetRig.h"
#include "Verdel/KitPainter.h"
#include "Verdel/VDBattery.h"
#include "Verdel/VDDisc.h"
#include "Verdel/VDLabel.h"
#include "Verdel/VDMenuRow.h"
#include "Verdel/VDPanel.h"
#include "Verdel/VDRule.h"
#include "Verdel/VDWell.h"

#include <QCoreApplication>
#include <QEnterEvent>
#include <QLayout>
#include <gtest/gtest.h>

namespace tw {
namespace {

using namespace kitrig;

constexpr QSize pageSize(720, 560);
// The panel's top-left corner. The panel caption sits 22 above it, at (24, 26), and the pixel
// tests offset from this point, so moving it moves both.
constexpr QPoint panelAt(24, 48);
// Passed to VDPanel and reused by the panel test, which samples just past the right edge at x 24 +
// 300 + 1 = 325.
constexpr int panelWidth = 300;

// A synthetic enter event makes the row paint its hover highlight in a still rendering with no
// real pointer; the disabled-row test expects that highlight on the row named hovered.
void hoverOver(QWidget* widget) {
    QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
    QCoreApplication::sendEvent(widget, &enter);
}

void buildContainers(QWidget* page, AppearanceName appearance) {
    caption(page, "PANEL 300", panelAt - QPoint(0, 22));
    auto* header = new VDPanelHeader(VDApp::tonwell, new VDLabel("3 devices", VDLabel::Tone::muted, true));
    auto* hovered = new VDMenuRow(GlyphName::gear, "Settings…", QString("⌘,"), {});
    auto* disabled = new VDMenuRow(GlyphName::refresh, "Check for Updates", std::nullopt, {});
    // Disabled before rendering; the test expects its glyph dimmed to ink at 40 % and no highlight
    // behind it.
    disabled->setEnabled(false);
    auto* batteries = new QWidget;
    batteries->setFixedHeight(20);
    // The batteries are placed by hand in a 20-high holder: the first starts at x 8, each next one
    // starts 16 past the previous one's width, and all sit 4 down.
    int x = 8;
    for (auto [label, percent] : {std::pair{"L", 80}, std::pair{"R", 49}, std::pair{"Case", 10}}) {
        auto* battery = new VDBattery(label, label, percent, batteries);
        battery->resize(battery->sizeHint());
        battery->move(x, 4);
        x += battery->width() + 16;
    }
    auto* panel = new VDPanel(panelWidth,
                              {header, new VDPanelSeparator, new VDPanelLabel("Devices"), hovered,
                               new VDMenuRow(std::nullopt, "About Tonwell", std::nullopt, {}), disabled,
                               new VDPanelSeparator, new VDPanelLabel("Battery"), batteries,
                               new VDMenuRow(GlyphName::power, "Quit", QString("⌘Q"), {})},
                              page);
    // These object names are the keys the tests pass to placeOf, so renaming them breaks the
    // lookups.
    panel->setObjectName("panel");
    hovered->setObjectName("hovered");
    disabled->setObjectName("disabled");
    panel->move(panelAt);
    // Resizes the panel to its size hint so its height follows the rows given above.
    panel->adjustSize();
    hoverOver(hovered);
    (void)appearance;

    // Discs: small and large, off and on, in each identity.
    const int right = 360;
    // The disc column starts at x 360, level with the panel caption at y 26; each identity row is
    // 40 below the last.
    caption(page, "DISCS 22 · 28, OFF · ON, THREE IDENTITIES", {right, 26});
    int y = 48;
    for (VDApp app : VDApp::allCases) {
        auto* row = new QWidget(page);
        setVdApp(row, app);
        row->setGeometry(right, y, 320, 32);
        int dx = 0;
        for (bool small : {true, false})
            for (bool on : {false, true}) {
                auto* disc = new VDDisc(small ? GlyphName::buds : GlyphName::head, small, on, row);
                // Each disc takes a 40-wide slot. Small discs drop 3 so their centres line up with
                // the large ones: (28 − 22) / 2 = 3.
                disc->move(dx, small ? 3 : 0);
                dx += 40;
            }
        auto* label = new VDLabel(app.name(), VDLabel::Tone::ink, false, row);
        label->resize(label->sizeHint());
        // After four 40-wide slots the identity's name starts at 4 × 40 + 8 = 168 within the row.
        label->move(dx + 8, 9);
        y += 40;
    }

    // Labels in their tones; onLoud on each loud ground.
    caption(page, "LABELS · MUTED INK ON LOUD", {right, y + 8});
    y += 32;
    auto* muted = new VDLabel("Battery", VDLabel::Tone::muted, false, page);
    muted->move(right, y);
    muted->resize(muted->sizeHint());
    auto* ink = new VDLabel("Battery small", VDLabel::Tone::ink, true, page);
    ink->move(right + 90, y + 1);
    ink->resize(ink->sizeHint());
    y += 24;
    int lx = right;
    for (VDApp app : VDApp::allCases) {
        // Each onLoud label gets its own tile carrying its identity, so it is drawn on that
        // identity's loud ground.
        auto* tile = new LoudGround(page);
        setVdApp(tile, app);
        tile->setGeometry(lx, y, 100, 28);
        auto* onLoud = new VDLabel(app.name(), VDLabel::Tone::onLoud, false, tile);
        onLoud->resize(onLoud->sizeHint());
        onLoud->move(10, 8);
        lx += 108;
    }
    y += 44;

    caption(page, "RULES 0 · 44", {right, y});
    y += 24;
    // Rules with inset 0 and 44, stacked 10 apart.
    for (qreal inset : {0.0, 44.0}) {
        auto* rule = new VDRule(inset, page);
        rule->setGeometry(right, y, 320, 1);
        y += 10;
    }
    y += 10;
    caption(page, "WELL · CLIPPED CONTENT", {right, y});
    y += 24;
    // Accent bars 12 wide every 24 px fill the well, so any clipping at its rounded corners shows
    // against the stripes.
    class Stripes : public QWidget {
    protected:
        void paintEvent(QPaintEvent*) override {
            QPainter painter(this);
            for (int i = 0; i < width(); i += 24)
                painter.fillRect(QRect(i, 0, 12, height()), vdApp(this).accent().resolve(this));
        }
    };
    auto* well = new VDWell(new Stripes, page);
    well->setGeometry(right, y, 320, 96);
    y += 110;

    caption(page, "BATTERY 0 · 9 · 10 · 30 · 50 · 70 · 90 · 120", {right, y});
    y += 24;
    int bx = right;
    // Covers the edges 9 and 10 and a value past 100. A row wraps once bx passes 660: from 360 it
    // steps 440, 520, 600, 680, so four batteries fit per row and the eight take two rows.
    for (int percent : {0, 9, 10, 30, 50, 70, 90, 120}) {
        auto* battery = new VDBattery(QString::number(percent), "Left", percent, page);
        battery->resize(battery->sizeHint());
        battery->move(bx, y);
        bx += 80;
        if (bx > right + 300) {
            bx = right;
            y += 20;
        }
    }
}

// Supplies SheetTest with the sheet's name, its page size and the function that fills the page.
struct ContainerSheetPage {
    static constexpr const char* name = "verdel-containers";
    static constexpr QSize pageSize = tw::pageSize;
    static void build(QWidget* page, AppearanceName appearance) { buildContainers(page, appearance); }
};
using ContainerSheet = SheetTest<ContainerSheetPage>;

TEST_F(ContainerSheet, IsSavedInTheBuildFolder) {
    EXPECT_TRUE(sheet->saved());
}

TEST_F(ContainerSheet, DisabledRowDrawsAtFortyPercentAndWithoutHighlight) {
    const QPoint disabledAt = sheet->placeOf(0, "disabled").topLeft();
    const QPoint hoveredAt = sheet->placeOf(0, "hovered").topLeft();
    // A (0, 0) corner here would mean the samples below were taken from the page origin rather
    // than the row.
    ASSERT_FALSE(disabledAt.isNull());
    for (int p : {0, 1}) {
        const AppearanceName appearance = appearanceOf(p);
        const QColor surface = VD::surface.resolve(appearance);
        // The refresh glyph's right arc crosses its box's right edge region; find the strongest stroke
        // pixel inside the glyph box and compare it with ink at 40 % over the surface.
        const QRectF box(disabledAt + QPointF(8, 6.5), QSizeF(15, 15));
        QColor strongest = surface;
        int best = 0;
        // The box is scanned in half-point steps. Only red and green distance from the surface
        // count, and the pixel furthest from it is taken as the stroke's full colour.
        for (qreal y = box.top(); y < box.bottom(); y += 0.5)
            for (qreal x = box.left(); x < box.right(); x += 0.5) {
                const QColor c = sheet->at(p, {x, y});
                const int distance =
                    std::abs(c.red() - surface.red()) + std::abs(c.green() - surface.green());
                if (distance > best) {
                    best = distance;
                    strongest = c;
                }
            }
        // The expected stroke is ink at 40 % opacity composited over the surface; a tolerance of 6
        // allows for antialiasing.
        const QColor dimmed = over(KitPainter::color(VD::ink, appearance, 0.4), surface);
        EXPECT_TRUE(near(strongest, dimmed, 6))
            << p << ": " << describe(strongest) << " vs " << describe(dimmed);
        // No highlight behind it, although the hovered row above has one.
        EXPECT_TRUE(near(sheet->at(p, disabledAt + QPointF(200, 3)), surface, 1));
        // The same offset on the hovered row must show the chip colour over the surface, proving
        // the disabled row's plain surface is not just a missing hover.
        EXPECT_TRUE(
            near(sheet->at(p, hoveredAt + QPointF(200, 3)), over(VD::chip.resolve(appearance), surface), 2))
            << describe(sheet->at(p, hoveredAt + QPointF(200, 3)));
    }
}

TEST_F(ContainerSheet, PanelIsSurfaceInsideALineStrongRingOnPaper) {
    for (int p : {0, 1}) {
        const AppearanceName appearance = appearanceOf(p);
        // The top middle, 4 down, is body surface.
        EXPECT_TRUE(near(sheet->at(p, panelAt + QPointF(150, 4)), VD::surface.resolve(appearance), 1));
        // The corner pixel lies outside the rounded outline, so the page paper shows.
        EXPECT_TRUE(near(sheet->at(p, panelAt + QPointF(1, 1)), VD::paper.resolve(appearance), 1));
        // Half a point down on the top edge is the ring: lineStrong over surface, with a loose
        // tolerance of 14 for the antialiased hairline.
        EXPECT_TRUE(near(sheet->at(p, panelAt + QPointF(150, 0.5)),
                         over(VD::lineStrong.resolve(appearance), VD::surface.resolve(appearance)), 14))
            << describe(sheet->at(p, panelAt + QPointF(150, 0.5)));
        // One point past the 300-wide panel is paper again, so the panel is no wider than
        // panelWidth.
        EXPECT_TRUE(
            near(sheet->at(p, panelAt + QPointF(panelWidth + 1, 60)), VD::paper.resolve(appearance), 1));
    }
}

} // namespace
} // namespace tw
