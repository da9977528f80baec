/*
 * Builds a sheet page of the native-style kit widgets and checks it through SheetTest. The left
 * side is one panel: a header with a settings button, separators, a section label, three device
 * rows, two key rows with switches and three menu rows, all stacked by place. The right column
 * holds a header for each app, primary and secondary buttons at two heights, switches off and on
 * for each app, and an idle and a hovered icon button. AppKitSheetPage gives SheetTest the page's
 * name, size and build function. The tests check that the sheet was saved and sample pixels of the
 * Corvale header in both appearances.
 */
#include "SheetRig.h"
#include "Verdel/AppKit/VDKitView.h"
#include "Verdel/VDType.h"

#include <QCoreApplication>
#include <QEnterEvent>
#include <gtest/gtest.h>

namespace tw {
namespace {

using namespace kitrig;

// The page size handed to SheetTest through AppKitSheetPage.
constexpr QSize pageSize(720, 520);

// The text's font and tracking come from the VDType style, with body text, ink and left alignment
// by default.
VDKitText text(const QString& string, VDType style = VDType::text, const VDColor& color = VD::ink,
               Qt::Alignment alignment = Qt::AlignLeft) {
    return VDKitText{string, style.font(), color, style.tracking(), alignment};
}

// A synthetic enter event, with every position at (5, 5), so the widget draws its hover state
// without a real pointer.
void hoverOver(QWidget* widget) {
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(widget, &enter);
}

// Places `view` in the panel at `y` and returns the next free row.
int place(QWidget* view, int y, int height, int x = 8, int width = 284) {
    view->setGeometry(x, y, width, height);
    return y + height;
}

// The appearance is not read; the same widgets are built for every appearance.
void buildAppKit(QWidget* page, AppearanceName) {
    caption(page, "NATIVE-STYLE PANEL", {24, 22});
    auto* panel = new VDKitPanelView(page);
    panel->setObjectName("panel");
    panel->setGeometry(24, 48, 300, 420);
    int y = 8;
    auto* header = new VDKitPanelHeader(VDKitApp::from(VDApp::tonwell),
                                        text("3 devices", VDType::monoSmall, VD::inkMuted),
                                        text("Tonwell", VDType::textStrong), panel);
    auto* settings = new VDKitIconButton(GlyphName::gear, "Settings", {}, header);
    // 284 - 24 = 260, so the 24-wide button ends 16 short of the header's 300-wide right edge.
    settings->move(284 - 24, 4);
    // The header spans the panel's full width, from x 0 to 300.
    y = place(header, y, 32, 0, 300);
    y = place(new VDKitSeparator(panel), y, 11);
    y = place(new VDKitSectionLabel(text("DEVICES", VDType::mono, VD::inkMuted), panel), y, 24, 0, 300);
    // Shared row layout: a 28-point icon square at (8, 6), then title and detail lines starting at
    // x 46 inside a 40-high row.
    const VDKitRow::Layout layout{QRectF(8, 6, 28, 28), QRectF(46, 6, 220, 16), QRectF(46, 22, 220, 14)};
    for (auto [app, on, glyph, title, detail] :
         {std::tuple{VDApp::tonwell, true, GlyphName::buds, "Studio Buds", "Connected · L 80 % R 70 %"},
          std::tuple{VDApp::harborlift, false, GlyphName::head, "Over-ears", "Not connected"},
          std::tuple{VDApp::corvale, true, GlyphName::speaker, "Kitchen speaker", "Connected"}})
        y = place(new VDKitRow(VDKitApp::from(app), glyph, on, text(title, VDType::textStrong),
                               text(detail, VDType::caption, VD::inkMuted), layout, panel),
                  y, 40, 0, 300);
    y = place(new VDKitSeparator(panel), y, 11);
    for (auto [keys, title, on] :
         {std::tuple{"⌘⌥P", "Play or pause", true}, std::tuple{"F8", "Next track", false}}) {
        // Created without a parent and handed to the key row.
        auto* toggle = new VDKitSwitch(on, VDKitApp::from(VDApp::tonwell), title, {});
        auto* row = new VDKitKeyRow(text(keys, VDType::mono), text(title), toggle, panel);
        y = place(row, y, 30, 0, 300);
    }
    y = place(new VDKitSeparator(panel), y, 11);
    auto* hovered = new VDKitMenuRow(GlyphName::gear, text("Settings…"),
                                     text("⌘,", VDType::small, VD::inkMuted), {}, panel);
    y = place(hovered, y, 28);
    // Hovered after it is placed, so the hover state is drawn at its final position.
    hoverOver(hovered);
    y = place(new VDKitMenuRow(std::nullopt, text("About Tonwell"), std::nullopt, {}, panel), y, 28);
    y = place(
        new VDKitMenuRow(GlyphName::power, text("Quit"), text("⌘Q", VDType::small, VD::inkMuted), {}, panel),
        y, 28);
    // The panel fits its rows plus an 8-point margin: 8, then the header to 40, separator 51,
    // label 75, three device rows 195, separator 206, two key rows 266, separator 277, three menu
    // rows 361, so the height is 369.
    panel->resize(300, y + 8);

    const int right = 360;
    caption(page, "HEADERS · THREE MARKS", {right, 22});
    int hy = 48;
    for (VDApp app : VDApp::allCases) {
        auto* h = new VDKitPanelHeader(VDKitApp::from(app), text("label", VDType::monoSmall, VD::inkMuted),
                                       text(app.name(), VDType::textStrong), page);
        // Named "header.<rawValue>" so that the test can find header.corvale by name.
        h->setObjectName(QString("header.") + QString::fromLatin1(app.rawValue().data()));
        h->setGeometry(right, hy, 300, 32);
        // Headers are 32 high, stacked 36 apart.
        hy += 36;
    }
    caption(page, "BUTTONS 32 · 24, PRIMARY · SECONDARY", {right, hy + 8});
    hy += 34;
    int bx = right;
    for (auto [variant, height] :
         {std::pair{VDKitButton::Variant::primary, 32.0}, std::pair{VDKitButton::Variant::secondary, 32.0},
          std::pair{VDKitButton::Variant::primary, 24.0}, std::pair{VDKitButton::Variant::secondary, 24.0}}) {
        const bool primary = variant == VDKitButton::Variant::primary;
        auto* button = new VDKitButton(
            text("Allow", height == 24 ? VDType::small : VDType::textStrong, primary ? VD::onInk : VD::ink),
            variant, height, {}, page);
        // A 24-high button moves down by (32 - 24) / 2 = 4 to centre on the 32-high row.
        button->move(bx, hy + (32 - int(height)) / 2);
        bx += button->width() + 10;
    }
    hy += 44;
    caption(page, "SWITCHES · ICON BUTTONS · HOVER", {right, hy});
    hy += 26;
    int sx = right;
    // Each app gets one switch off and one on, 46 points apart.
    for (VDApp app : VDApp::allCases)
        for (bool on : {false, true}) {
            auto* toggle = new VDKitSwitch(on, VDKitApp::from(app), "x", {}, page);
            toggle->move(sx, hy);
            sx += 46;
        }
    hy += 36;
    auto* idle = new VDKitIconButton(GlyphName::close, "Close", {}, page);
    idle->move(right, hy);
    auto* hover = new VDKitIconButton(GlyphName::close, "Close", {}, page);
    hover->move(right + 36, hy);
    // Only the second icon button is hovered, so the sheet shows idle and hover side by side.
    hoverOver(hover);
}

struct AppKitSheetPage {
    static constexpr const char* name = "verdel-appkit";
    static constexpr QSize pageSize = tw::pageSize;
    static void build(QWidget* page, AppearanceName appearance) { buildAppKit(page, appearance); }
};
using AppKitSheet = SheetTest<AppKitSheetPage>;

TEST_F(AppKitSheet, IsSavedInTheBuildFolder) {
    EXPECT_TRUE(sheet->saved());
}

TEST_F(AppKitSheet, CorvaleHeaderDrawsItsStrokedUInInk) {
    // The header's place on page 0; a null point means the name was not found.
    const QPointF origin = sheet->placeOf(0, "header.corvale").topLeft();
    ASSERT_FALSE(origin.isNull());
    // The mark's design space maps onto (8, 7, 18, 18): 0.28125 points per unit from (28, 28).
    const auto point = [&](qreal x, qreal y) {
        return origin + QPointF(8 + (x - 28) * 0.28125, 7 + (y - 28) * 0.28125);
    };
    // p picks each of the sheet's two appearances.
    for (int p : {0, 1}) {
        const AppearanceName appearance = appearanceOf(p);
        const QColor ink = VD::ink.resolve(appearance);
        const QColor paper = VD::paper.resolve(appearance);
        EXPECT_TRUE(near(sheet->at(p, point(41, 58)), ink, 24)) << describe(sheet->at(p, point(41, 58)));
        EXPECT_TRUE(near(sheet->at(p, point(79, 58)), ink, 24));
        EXPECT_TRUE(near(sheet->at(p, point(60, 85)), ink, 24));
        // Inside the U the paper shows through, checked with a tighter tolerance than the ink
        // samples.
        EXPECT_TRUE(near(sheet->at(p, point(60, 60)), paper, 10)) << describe(sheet->at(p, point(60, 60)));
        // The dot on top.
        EXPECT_TRUE(near(sheet->at(p, point(60, 38)), ink, 24));
    }
}

} // namespace
} // namespace tw
