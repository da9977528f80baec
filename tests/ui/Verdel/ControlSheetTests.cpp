/*
 * Builds a reference sheet of the kit's controls and checks the switch pixels in its renderings.
 * The sheet shows switches in every identity and state, buttons in each variant and size, icon
 * buttons and sliders. buildControls places everything by absolute coordinates and names each
 * switch with its identity's raw value plus a state id. The test rebuilds those same strings to
 * find the switches with sheet->placeOf. ControlSheetPage passes the name, page size and build
 * function to SheetTest; the test walks both rendering indices and every identity, comparing knob,
 * track, accent and ring samples with palette colours.
 */
#include "SheetRig.h"
#include "Verdel/KitPainter.h"
#include "Verdel/VDButtonStyle.h"
#include "Verdel/VDIconButton.h"
#include "Verdel/VDSlider.h"
#include "Verdel/VDSwitch.h"
#include "Verdel/VDSwitchStyle.h"

#include <QCoreApplication>
#include <QEnterEvent>
#include <gtest/gtest.h>

namespace tw {
namespace {

using namespace kitrig;

constexpr QSize pageSize(940, 660);
constexpr int left = 24;

void buildControls(QWidget* page, AppearanceName) {
    caption(page, "SWITCHES · OFF ON · DISABLED OFF ON · MID-SLIDE", {left, 20});
    int y = 44;
    for (VDApp app : VDApp::allCases) {
        auto* row = new QWidget(page);
        setVdApp(row, app);
        row->setGeometry(left, y, 360, 22);
        // Built from the raw value's pointer and explicit length, so no terminator is needed; the
        // test makes the same name with std::string.
        const QString name = QString::fromLatin1(app.rawValue().data(), qsizetype(app.rawValue().size()));
        int x = 0;
        // Five switches 52 apart per identity; the last starts on and is then posed mid-slide.
        for (auto [on, enabled, id] :
             {std::tuple{false, true, "off"}, std::tuple{true, true, "on"},
              std::tuple{false, false, "disabledOff"}, std::tuple{true, false, "disabledOn"},
              std::tuple{true, true, "mid"}}) {
            auto* toggle = new VDSwitch(name, on, row);
            // Names are identity plus state id, such as the one ending in ".disabledOn", which the
            // test looks up.
            toggle->setObjectName(name + "." + id);
            toggle->setEnabled(enabled);
            toggle->move(x, 0);
            x += 52;
        }
        auto* mid = row->findChild<VDSwitch*>(name + ".mid");
        // Start, end and current time are set after setOn(false), posing the knob a third of the
        // way through its slide.
        mid->setOn(false);
        mid->animation().setStartValue(0.0);
        mid->animation().setEndValue(1.0);
        mid->animation().setCurrentTime(VDSwitchStyle::durationMs / 3);
        y += 34;
    }

    y += 8;
    caption(page, "BUTTONS · MD SM XS · WITH ARROW · PRESSED · DISABLED", {left, y});
    y += 26;
    using V = VDButtonStyle::Variant;
    using S = VDButtonStyle::Size;
    for (V variant : {V::primary, V::secondary, V::onLoud, V::plain}) {
        QWidget* ground = page;
        int x = left;
        int rowTop = y;
        // The onLoud row draws on its own loud ground, which starts 12 left of and 8 above the
        // row. Coordinates are therefore relative to that ground, and the buttons still land at
        // the page's left.
        if (variant == V::onLoud) {
            ground = new LoudGround(page);
            ground->setGeometry(left - 12, y - 8, 900, 56);
            x = 12;
            rowTop = 8;
        }
        for (auto [size, arrow] : {std::pair{S::md, false}, std::pair{S::sm, false}, std::pair{S::xs, false},
                                   std::pair{S::md, true}, std::pair{S::sm, true}, std::pair{S::xs, true}}) {
            auto* button = new VDButton(size == S::md ? "Continue" : "Website",
                                        VDButtonStyle(variant, size, arrow), {}, ground);
            button->resize(button->sizeHint());
            // Buttons are centred vertically in a 40-high band: a 28-high button sits at rowTop +
            // 6.
            button->move(x, rowTop + (40 - button->height()) / 2);
            x += button->width() + 8;
        }
        auto* pressed = new VDButton("Pressed", VDButtonStyle(variant, S::sm, false), {}, ground);
        pressed->setDown(true);
        pressed->resize(pressed->sizeHint());
        pressed->move(x, rowTop + 4);
        x += pressed->width() + 8;
        auto* disabled = new VDButton("Off", VDButtonStyle(variant, S::sm, false), {}, ground);
        disabled->setEnabled(false);
        disabled->resize(disabled->sizeHint());
        disabled->move(x, rowTop + 4);
        // The onLoud row advances 64 rather than 52 to clear its 56-high ground.
        y += variant == V::onLoud ? 64 : 52;
    }

    caption(page, "ICON BUTTONS 24 · 28 · HOVER", {left, y});
    y += 26;
    int x = left;
    for (auto [size, hover] :
         {std::pair{24.0, false}, std::pair{28.0, false}, std::pair{24.0, true}, std::pair{28.0, true}}) {
        auto* button =
            new VDIconButton(hover ? GlyphName::close : GlyphName::gear, "Settings", size, {}, page);
        button->move(x, y);
        // Hovered icon buttons receive a synthetic enter event so they draw their hover state in a
        // still render.
        if (hover) {
            QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
            QCoreApplication::sendEvent(button, &enter);
        }
        x += 44;
    }
    y += 48;

    caption(page, "SLIDERS 0 · 0.25 · 1 · DISABLED 0.6", {left, y});
    y += 26;
    for (auto [value, enabled] :
         {std::pair{0.0, true}, std::pair{0.25, true}, std::pair{1.0, true}, std::pair{0.6, false}}) {
        auto* slider = new VDSlider("Volume", value, 0, 1, {}, page);
        slider->setEnabled(enabled);
        // Each slider is 200 by 18, stacked 28 apart.
        slider->setGeometry(left, y, 200, 18);
        y += 28;
    }
}

struct ControlSheetPage {
    static constexpr const char* name = "verdel-controls";
    static constexpr QSize pageSize = tw::pageSize;
    static void build(QWidget* page, AppearanceName appearance) { buildControls(page, appearance); }
};
using ControlSheet = SheetTest<ControlSheetPage>;

TEST_F(ControlSheet, IsSavedInTheBuildFolder) {
    EXPECT_TRUE(sheet->saved());
}

// Compares knob, track and accent samples for every identity in both appearances.
TEST_F(ControlSheet, KnobSitsLeftWhenOffAndRightWhenOnOverTheRightTrack) {
    for (int p : {0, 1}) {
        const AppearanceName appearance = appearanceOf(p);
        const QColor paper = VD::paper.resolve(appearance);
        const QColor knob = VD::knob.resolve(appearance);
        // The off track is the track colour composited over the paper.
        const QColor offTrack = over(VD::track.resolve(appearance), paper);
        for (VDApp app : VDApp::allCases) {
            const std::string name(app.rawValue());
            const QPoint off = sheet->placeOf(p, (name + ".off").c_str()).topLeft();
            const QPoint on = sheet->placeOf(p, (name + ".on").c_str()).topLeft();
            const QColor accent = app.accent().resolve(appearance);
            // Off: the knob covers x 2 to 26, the grey track shows at its right end.
            EXPECT_TRUE(near(sheet->at(p, off + QPointF(14, 11)), knob, 2)) << name;
            EXPECT_TRUE(near(sheet->at(p, off + QPointF(30, 11)), offTrack, 3))
                << name << " " << describe(sheet->at(p, off + QPointF(30, 11)));
            // On: the knob covers x 10 to 34, the accent shows at the left end.
            EXPECT_TRUE(near(sheet->at(p, on + QPointF(22, 11)), knob, 2)) << name;
            EXPECT_TRUE(near(sheet->at(p, on + QPointF(6, 11)), accent, 3))
                << name << " " << describe(sheet->at(p, on + QPointF(6, 11)));
            // The off knob's ring: lineStrong over the knob along its top edge.
            EXPECT_TRUE(near(sheet->at(p, off + QPointF(14, 2.5)),
                             over(VD::lineStrong.resolve(appearance), knob), 14))
                << describe(sheet->at(p, off + QPointF(14, 2.5)));
            // Disabled, the on switch's accent is at 40 % over the paper.
            const QPoint disabledOn = sheet->placeOf(p, (name + ".disabledOn").c_str()).topLeft();
            // The disabled on switch shows the accent at 40 % composited over paper, sampled at
            // the same x 6 as the enabled one.
            EXPECT_TRUE(near(sheet->at(p, disabledOn + QPointF(6, 11)),
                             over(KitPainter::color(app.accent(), appearance, 0.4), paper), 3))
                << describe(sheet->at(p, disabledOn + QPointF(6, 11)));
        }
    }
}

} // namespace
} // namespace tw
