/*
 * Drives the kit's switch, buttons, icon button and slider with real mouse input in a shown
 * window, then checks their state, geometry, rendered pixels and what the accessibility interface
 * reports. Each test builds its own Window or SliderRig, and the controls are children of the
 * window's widget, which deletes them. Pixel checks render a control over white and compare one
 * sample with a token colour, often composited with over at a given opacity, within a tolerance.
 * Accessibility checks go through QAccessible::queryAccessibleInterface and, for renames, a
 * ScreenReader that records the events raised.
 */
#include "KitRig.h"
#include "Verdel/KitAccessible.h"
#include "Verdel/KitPainter.h"
#include "Verdel/VDApp.h"
#include "Verdel/VDButtonStyle.h"
#include "Verdel/VDIconButton.h"
#include "Verdel/VDSlider.h"
#include "Verdel/VDSwitch.h"
#include "Verdel/VDSwitchStyle.h"
#include "tests/ui/ScreenReader.h"

#include <QAccessible>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace tw {
namespace {

using namespace kitrig;

// Backdrop the controls are rendered over, and the base that translucent fills are composited onto
// with over, so every expected colour comes out opaque.
const QColor white(255, 255, 255);

// A shown window to click in.
struct Window {
    QWidget widget;
    // Defaults to 300 by 60 in the light appearance, which is why the colour expectations resolve
    // tokens with AppearanceName::light.
    explicit Window(QSize size = {300, 60}) {
        widget.resize(size);
        Appearance::set(&widget, AppearanceName::light);
    }
    // Returns whether the platform exposed the window; callers wrap it in ASSERT_TRUE so that a
    // test stops before sending input to an unexposed window.
    bool show() {
        widget.show();
        return QTest::qWaitForWindowExposed(&widget);
    }
};

TEST(Switch, ClickSlidesTheKnobOverAQuarterSecondWithAnEaseOut) {
    // Built with false as the second argument, against true in the reduced-motion test below, so
    // here the click starts the slide animation.
    SharedSettings settings(std::nullopt, false);
    Window window;
    setVdApp(&window.widget, VDApp::harborlift);
    auto* toggle = new VDSwitch("Keep music quality", false, &window.widget);
    ASSERT_TRUE(window.show());
    // A 36 by 22 switch, so (18, 11) below is its centre, well inside the capsule.
    EXPECT_EQ(toggle->size(), QSize(36, 22));

    QTest::mouseClick(toggle, Qt::LeftButton, {}, QPoint(18, 11));
    EXPECT_TRUE(toggle->isOn());
    QVariantAnimation& slide = toggle->animation();
    ASSERT_EQ(slide.state(), QAbstractAnimation::Running);
    // Pausing hands the clock to the test: setCurrentTime then sets knobProgress at chosen moments
    // instead of waiting in real time.
    slide.pause();
    EXPECT_EQ(slide.duration(), 150);
    slide.setCurrentTime(0);
    EXPECT_NEAR(toggle->knobProgress(), 0, 1e-9);
    slide.setCurrentTime(75);
    // Ease-out: past the middle at half time, and not yet there.
    EXPECT_GT(toggle->knobProgress(), 0.6);
    EXPECT_LT(toggle->knobProgress(), 0.9);
    // Ties the midpoint to VDSwitchStyle::easing at progress 0.5 rather than to a fixed number, so
    // a change of curve moves this expectation with it.
    EXPECT_NEAR(toggle->knobProgress(), VDSwitchStyle::easing().valueForProgress(0.5), 1e-6);
    slide.setCurrentTime(150);
    EXPECT_NEAR(toggle->knobProgress(), 1, 1e-9);
    // At progress 1 the knob is (10, 2, 24, 18): 2 points from the top, the bottom (2 + 18 = 20 of
    // 22) and the right edge (10 + 24 = 34 of 36).
    EXPECT_EQ(VDSwitchStyle::knobRect(toggle->rect(), toggle->knobProgress()), QRectF(10, 2, 24, 18));
}

TEST(Switch, WithReducedMotionAndFromOutsideTheChangeIsImmediate) {
    // With this setting the click starts no animation, and progress is exactly 1, never in
    // between.
    SharedSettings settings(std::nullopt, true);
    Window window;
    auto* toggle = new VDSwitch("Media keys", false, &window.widget);
    ASSERT_TRUE(window.show());
    QTest::mouseClick(toggle, Qt::LeftButton, {}, QPoint(18, 11));
    EXPECT_TRUE(toggle->isOn());
    EXPECT_NE(toggle->animation().state(), QAbstractAnimation::Running);
    EXPECT_EQ(toggle->knobProgress(), 1);

    // A change made from code takes the same immediate path: progress drops straight to 0 with
    // nothing running.
    toggle->setOn(false);
    EXPECT_EQ(toggle->knobProgress(), 0);
    EXPECT_NE(toggle->animation().state(), QAbstractAnimation::Running);
}

TEST(Switch, DisabledOrOutsideTheCapsuleAClickChangesNothing) {
    Window window;
    auto* toggle = new VDSwitch("Media keys", false, &window.widget);
    // The spy spans both clicks below, so a count of 0 proves that neither emitted toggled, not
    // only that isOn ended false.
    QSignalSpy toggled(toggle, &QAbstractButton::toggled);
    ASSERT_TRUE(window.show());
    // The capsule's rounded corner is outside it.
    QTest::mouseClick(toggle, Qt::LeftButton, {}, QPoint(1, 1));
    EXPECT_FALSE(toggle->isOn());
    // Disabled, even a click at the centre, which toggles the switch in the tests above, is
    // ignored.
    toggle->setEnabled(false);
    QTest::mouseClick(toggle, Qt::LeftButton, {}, QPoint(18, 11));
    EXPECT_FALSE(toggle->isOn());
    EXPECT_EQ(toggled.count(), 0);
}

TEST(Switch, IsAToggleNamedByItsLabel) {
    // Built with no parent and never shown: the accessible role, name and checked state come from
    // the constructor alone.
    VDSwitch toggle("Start at login", true);
    QAccessibleInterface* access = QAccessible::queryAccessibleInterface(&toggle);
    ASSERT_NE(access, nullptr);
    EXPECT_EQ(access->role(), QAccessible::CheckBox);
    EXPECT_EQ(access->text(QAccessible::Name), "Start at login");
    EXPECT_TRUE(access->state().checkable);
    EXPECT_TRUE(access->state().checked);
}

// One expected row: capsule height, padding either side of the label, the arrow disc's diameter,
// the font's pixel size and whether its weight is at least DemiBold.
struct ButtonCase {
    VDButtonStyle::Variant variant;
    VDButtonStyle::Size size;
    bool arrow;
    qreal height;
    qreal leading;
    qreal trailing;
    qreal disc; // 0 without an arrow
    int pixelSize;
    bool semibold;
};

TEST(ButtonStyle, HeightsPaddingsAndArrowsByVariantAndSize) {
    using V = VDButtonStyle::Variant;
    using S = VDButtonStyle::Size;
    // Plain keeps 8-point padding at every size, and an arrow shrinks the trailing padding because
    // the disc sits there: primary md goes from 20 to 5 with a 30-point disc, secondary sm from 15
    // to 4 with a 24-point one.
    const ButtonCase cases[] = {
        {V::primary, S::md, false, 40, 20, 20, 0, 15, true},
        {V::primary, S::md, true, 40, 20, 5, 30, 15, true},
        {V::secondary, S::sm, false, 32, 15, 15, 0, 13, true},
        {V::secondary, S::sm, true, 32, 15, 4, 24, 13, true},
        {V::onLoud, S::xs, false, 24, 11, 11, 0, 12, true},
        {V::onLoud, S::xs, true, 24, 11, 5, 30, 12, true},
        {V::plain, S::xs, false, 24, 8, 8, 0, 12, true},
        {V::plain, S::md, false, 40, 8, 8, 0, 15, true},
        {V::plain, S::sm, true, 32, 8, 4, 24, 13, true},
    };
    const QString label = "Check for Updates";
    for (const ButtonCase& c : cases) {
        const VDButtonStyle style(c.variant, c.size, c.arrow);
        // Streamed with each expectation so that a failure names its case by the enums' integer
        // values.
        const std::string what = "variant " + std::to_string(int(c.variant)) + " size " +
                                 std::to_string(int(c.size)) + " arrow " + std::to_string(c.arrow);
        EXPECT_EQ(style.leadingPadding(), c.leading) << what;
        EXPECT_EQ(style.trailingPadding(), c.trailing) << what;
        EXPECT_EQ(style.font().pixelSize(), c.pixelSize) << what;
        EXPECT_EQ(style.font().weight() >= QFont::DemiBold, c.semibold) << what;
        const qreal text = QFontMetricsF(style.font()).horizontalAdvance(label);
        // Expected width is leading + the label's advance in the style's own font + (spacing +
        // disc, when there is an arrow) + trailing.
        const qreal arrowPart = c.arrow ? VDButtonStyle::metrics(c.size).spacing + c.disc : 0;
        EXPECT_NEAR(style.sizeFor(label).width(), c.leading + text + arrowPart + c.trailing, 1e-6) << what;
        EXPECT_EQ(style.sizeFor(label).height(), c.height) << what;
        if (c.arrow) {
            const QRectF bounds(0, 0, style.sizeFor(label).width(), c.height);
            EXPECT_EQ(style.arrowDiscRect(bounds).size(), QSizeF(c.disc, c.disc)) << what;
            // The disc's right edge sits exactly trailing points inside the bounds, e.g. 5 points
            // for primary md with an arrow.
            EXPECT_EQ(style.arrowDiscRect(bounds).right(), bounds.right() - c.trailing) << what;
        }
    }
    // An extra-small button with an arrow draws a 30-point disc 3 points beyond its 24-point capsule.
    VDButton xs("Go", VDButtonStyle(V::primary, S::xs, true), {});
    EXPECT_EQ(xs.sizeHint().height(), 30);
}

// Expected fill at rest and while pressed for one variant under one app; onLoud is listed twice
// because its colour depends on the app.
struct FillCase {
    VDButtonStyle::Variant variant;
    VDApp app;
    QColor rest;
    QColor pressed;
};

TEST(ButtonStyle, FillAtRestAndWhilePressedOnItsGround) {
    using V = VDButtonStyle::Variant;
    const AppearanceName light = AppearanceName::light;
    const QColor ink = VD::ink.resolve(light);
    const QColor chip = over(VD::chip.resolve(light), white);
    const QColor onLoudCoral = VD::onLoudCoral.resolve(light);
    // Pressed fills are the rest colour at reduced opacity over white, 0.82 for primary and 0.85
    // for onLoud, while secondary and plain go from white to the chip colour.
    const FillCase cases[] = {
        {V::primary, VDApp::tonwell, ink, over(KitPainter::color(VD::ink, light, 0.82), white)},
        {V::secondary, VDApp::tonwell, white, chip},
        {V::plain, VDApp::tonwell, white, chip},
        {V::onLoud, VDApp::tonwell, onLoudCoral,
         over(KitPainter::color(VD::onLoudCoral, light, 0.85), white)},
        {V::onLoud, VDApp::harborlift, VD::onLoudIndigo.resolve(light),
         over(KitPainter::color(VD::onLoudIndigo, light, 0.85), white)},
    };
    for (const FillCase& c : cases) {
        // A fresh window for each case, so each setVdApp call applies to one button only.
        Window window;
        window.widget.setStyleSheet("");
        setVdApp(&window.widget, c.app);
        // Counts runs of the action; it is read only after the release, showing that press plus
        // release fires it exactly once.
        int runs = 0;
        auto* button = new VDButton(
            "Website", VDButtonStyle(c.variant, VDButtonStyle::Size::sm, false), [&] { ++runs; },
            &window.widget);
        button->resize(button->sizeHint());
        ASSERT_TRUE(window.show());
        // Just inside the capsule's left end, clear of the ring and the text.
        const QPointF probe(6, 16);
        EXPECT_TRUE(near(at(render(*button, 2, white), probe), c.rest, 3)) << int(c.variant);
        // Pressing at (40, 16) and sampling before the release captures the held-down fill at a
        // point away from the press.
        QTest::mousePress(button, Qt::LeftButton, {}, QPoint(40, 16));
        EXPECT_TRUE(near(at(render(*button, 2, white), probe), c.pressed, 3))
            << int(c.variant) << " " << describe(at(render(*button, 2, white), probe));
        QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(40, 16));
        EXPECT_EQ(runs, 1);
        if (c.variant == V::secondary) {
            // y = 0.5 samples the top edge of the secondary capsule, held to the strong line
            // colour with a looser tolerance of 8.
            const QColor ring = at(render(*button, 2, white), {40, 0.5});
            EXPECT_TRUE(near(ring, over(VD::lineStrong.resolve(light), white), 8)) << describe(ring);
        }
    }
}

TEST(ButtonStyle, DisabledButtonsDimAndIgnoreClicksAndAreNamedButtons) {
    Window window;
    int runs = 0;
    auto* button = new VDButton(
        "Check for Updates", VDButtonStyle(VDButtonStyle::Variant::primary, VDButtonStyle::Size::sm, false),
        [&] { ++runs; }, &window.widget);
    button->resize(button->sizeHint());
    ASSERT_TRUE(window.show());
    // Disabled after showing, so the click reaches a visible, sized button and is ignored only
    // because it is disabled.
    button->setEnabled(false);
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(40, 16));
    EXPECT_EQ(runs, 0);
    const QColor dimmed = at(render(*button, 2, white), {6, 16});
    // The dimmed fill is ink at 0.4 opacity over white, sampled at the same spot as in the fill
    // test.
    EXPECT_TRUE(near(dimmed, over(KitPainter::color(VD::ink, AppearanceName::light, 0.4), white), 3))
        << describe(dimmed);
    QAccessibleInterface* access = QAccessible::queryAccessibleInterface(button);
    EXPECT_EQ(access->role(), QAccessible::Button);
    EXPECT_EQ(access->text(QAccessible::Name), "Check for Updates");
}

TEST(IconButton, GlyphAtFiftyEightPercentChipUnderThePointerAndAButtonNamedByItsLabel) {
    Window window;
    int runs = 0;
    // A 24-point button placed at (100, 10), so that (5, 5) on the window is well off it.
    auto* button = new VDIconButton(
        GlyphName::gear, "Settings", 24, [&] { ++runs; }, &window.widget);
    button->move(100, 10);
    ASSERT_TRUE(window.show());
    EXPECT_EQ(button->size(), QSize(24, 24));
    // The glyph is 58 percent of the button's size: 24 × 0.58 = 13.92.
    EXPECT_NEAR(button->glyphSize(), 13.92, 1e-9);
    // The label is not copied into the tooltip; it reaches users as the accessible name checked at
    // the end.
    EXPECT_TRUE(button->toolTip().isEmpty());

    // (3, 12) lies inside the circle near its left edge, clear of the glyph: white at rest, the
    // chip colour under the pointer.
    EXPECT_TRUE(near(at(render(*button, 2, white), {3, 12}), white));
    QTest::mouseMove(button, QPoint(12, 12));
    EXPECT_TRUE(button->hover());
    EXPECT_TRUE(
        near(at(render(*button, 2, white), {3, 12}), over(VD::chip.resolve(AppearanceName::light), white)));
    // Moving the pointer onto the window at (5, 5), outside the button, must clear the hover
    // state.
    QTest::mouseMove(&window.widget, QPoint(5, 5));
    EXPECT_FALSE(button->hover());

    // The circle is the hit area: its corner is not.
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(1, 1));
    EXPECT_EQ(runs, 0);
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(12, 12));
    EXPECT_EQ(runs, 1);

    QAccessibleInterface* access = QAccessible::queryAccessibleInterface(button);
    EXPECT_EQ(access->role(), QAccessible::Button);
    EXPECT_EQ(access->text(QAccessible::Name), "Settings");
}

// A control renamed while it shows is heard with its new name, once; one renamed off screen says nothing,
// and is read with its name when it shows.
TEST(IconButton, ARenameIsHeardOnlyOnScreenAndOnlyWhenTheNameChanges) {
    Window window;
    auto* button = new VDIconButton(
        GlyphName::dots, "Options for Pebble Buds", 24, [] {}, &window.widget);
    ASSERT_TRUE(window.show());
    using test::ScreenReader;
    // Records accessibility events; it is cleared before each rename, so namesChanged reflects
    // that rename alone.
    ScreenReader reader;
    // Each step renames the button while it is shown or hidden and lists the announcements
    // expected; only the first step, a real change on screen, is heard.
    const struct {
        const char* name;
        bool shown;
        std::vector<std::string> heard;
    } steps[] = {
        {"Options for Arc Over-Ear", true, {"Options for Arc Over-Ear"}},
        {"Options for Arc Over-Ear", true, {}},
        {"Options for Studio", false, {}},
        {"Options for Pebble Buds", false, {}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        // Visibility is set before clear, so no show or hide event it raises is counted against
        // the rename.
        button->setVisible(step.shown);
        reader.clear();
        renameForAccessibility(button, step.name);
        EXPECT_EQ(reader.namesChanged(button), step.heard);
        // The accessible name follows every rename, heard or not.
        EXPECT_EQ(QAccessible::queryAccessibleInterface(button)->text(QAccessible::Name), step.name);
    }
    reader.clear();
    // Showing the button raises no name change, only an ObjectShow that carries the name set while
    // it was hidden.
    button->show();
    EXPECT_EQ(reader.namesChanged(button), std::vector<std::string>());
    EXPECT_TRUE(
        std::any_of(reader.heard().begin(), reader.heard().end(), [&](const ScreenReader::Heard& heard) {
            return heard.type == QAccessible::ObjectShow && heard.object == button &&
                   heard.name == "Options for Pebble Buds";
        }));
}

// A slider in a shown window, recording what it reports.
struct SliderRig {
    // Declared before the window, so that they outlive the slider's last report when the window goes.
    std::vector<bool> edits;
    // The values passed to valueChanged, in order.
    std::vector<double> values;
    Window window{QSize(400, 40)};
    // Owned by window.widget and so valid for the rig's whole life.
    VDSlider* slider;

    // The slider is 200 by 18 at the origin, so the tests press at y = 9, its vertical middle; the
    // editing callback records true at the start of a drag and false at its end.
    SliderRig(double value, double lower, double upper) {
        slider = new VDSlider(
            "Volume", value, lower, upper, [this](bool editing) { edits.push_back(editing); },
            &window.widget);
        slider->setGeometry(0, 0, 200, 18);
        // Each reported value is recorded and written back with setValue, so value() afterwards
        // reads what passed through this report.
        QObject::connect(slider, &VDSlider::valueChanged, [this](double v) {
            values.push_back(v);
            slider->setValue(v);
        });
    }
};

TEST(Slider, ValueFromThePressPosition) {
    // The expectations imply an 11-point inset at each end: 200 − 2 × 11 = 178 usable, and a press
    // at x gives (x − 11) / 178 clamped to [0, 1], so 100 gives 89/178 = 0.5, 55 gives 44/178, and
    // 0 and 300 clamp to 0 and 1.
    const std::pair<int, double> cases[] = {{11, 0}, {100, 0.5}, {189, 1},
                                            {0, 0},  {300, 1},   {55, 44.0 / 178}};
    for (const auto& [x, expected] : cases) {
        SliderRig rig(0.25, 0, 1);
        ASSERT_TRUE(rig.window.show());
        EXPECT_EQ(rig.slider->usableLength(), 178);
        QTest::mousePress(rig.slider, Qt::LeftButton, {}, QPoint(x, 9));
        EXPECT_NEAR(rig.slider->value(), expected, 1e-9) << "press at " << x;
        QTest::mouseRelease(rig.slider, Qt::LeftButton, {}, QPoint(x, 9));
    }
    // Over another range the same position maps into it.
    SliderRig other(0, -10, 30);
    ASSERT_TRUE(other.window.show());
    // The same fraction 0.5 at x = 100 maps onto −10..30 as −10 + 0.5 × 40 = 10.
    QTest::mousePress(other.slider, Qt::LeftButton, {}, QPoint(100, 9));
    EXPECT_NEAR(other.slider->value(), 10, 1e-9);
}

TEST(Slider, OneBeginAndOneEndPerDragHoweverManyChanges) {
    SliderRig rig(0.25, 0, 1);
    ASSERT_TRUE(rig.window.show());
    QTest::mousePress(rig.slider, Qt::LeftButton, {}, QPoint(100, 9));
    // The moves run past the right end to 320, all inside one drag, so edits still holds a single
    // true.
    for (int x = 100; x <= 320; x += 20)
        QTest::mouseMove(rig.slider, QPoint(x, 9));
    EXPECT_EQ(rig.edits, std::vector<bool>{true});
    EXPECT_TRUE(rig.slider->dragging());
    QTest::mouseRelease(rig.slider, Qt::LeftButton, {}, QPoint(320, 9));
    EXPECT_EQ(rig.edits, (std::vector<bool>{true, false}));
    // Dragging past the end clamps the value to the upper bound 1.
    EXPECT_NEAR(rig.slider->value(), 1, 1e-9);
    EXPECT_GT(rig.values.size(), 5u);

    // A drag that loses the control's enabled state in between still ends once.
    QTest::mousePress(rig.slider, Qt::LeftButton, {}, QPoint(50, 9));
    // The drag began enabled at x = 50, value (50 − 11) / 178 = 39/178; once disabled, the move to
    // 150 leaves the value there, yet the release still reports the end.
    rig.slider->setEnabled(false);
    QTest::mouseMove(rig.slider, QPoint(150, 9));
    QTest::mouseRelease(rig.slider, Qt::LeftButton, {}, QPoint(150, 9));
    EXPECT_EQ(rig.edits, (std::vector<bool>{true, false, true, false}));
    EXPECT_NEAR(rig.slider->value(), 39.0 / 178, 1e-9);

    // So does one whose slider is hidden (its panel closing), once the event loop has run.
    rig.slider->setEnabled(true);
    QTest::mousePress(rig.slider, Qt::LeftButton, {}, QPoint(50, 9));
    rig.slider->hide();
    // The end of a drag whose slider was hidden is reported only once the event loop runs, so the
    // check comes after processEvents.
    QCoreApplication::processEvents();
    EXPECT_EQ(rig.edits, (std::vector<bool>{true, false, true, false, true, false}));
    EXPECT_FALSE(rig.slider->dragging());
}

TEST(Slider, DisabledItIgnoresDragsAndCallsNothing) {
    SliderRig rig(0.25, 0, 1);
    ASSERT_TRUE(rig.window.show());
    // Disabled before the press: no begin, no end, no value report, and value keeps its initial
    // 0.25.
    rig.slider->setEnabled(false);
    QTest::mousePress(rig.slider, Qt::LeftButton, {}, QPoint(150, 9));
    QTest::mouseMove(rig.slider, QPoint(160, 9));
    QTest::mouseRelease(rig.slider, Qt::LeftButton, {}, QPoint(160, 9));
    EXPECT_TRUE(rig.edits.empty());
    EXPECT_TRUE(rig.values.empty());
    EXPECT_EQ(rig.slider->value(), 0.25);
}

TEST(Slider, FillAndKnobFollowTheValueClampedToTheRange) {
    struct Case {
        double value;
        qreal fill;
        qreal knob;
    };
    // With 178 usable points and the 11-point inset, 0.25 puts the knob's left edge at 0.25 × 178
    // = 44.5 and the fill width at 44.5 + 11 = 55.5; −3 and 7 clamp to the ends, a knob at 0 or
    // 178.
    const Case cases[] = {{0.25, 55.5, 44.5}, {0, 11, 0}, {1, 189, 178}, {-3, 11, 0}, {7, 189, 178}};
    for (const Case& c : cases) {
        SliderRig rig(c.value, 0, 1);
        EXPECT_NEAR(rig.slider->fillRect().width(), c.fill, 1e-9) << c.value;
        EXPECT_NEAR(rig.slider->knobRect().left(), c.knob, 1e-9) << c.value;
    }
    // Narrower than a knob and a pixel, it still travels one point.
    SliderRig narrow(0.5, 0, 1);
    // 10 points leave less than the 22 taken by the insets, yet usableLength is held at a minimum
    // of 1.
    narrow.slider->resize(10, 18);
    EXPECT_EQ(narrow.slider->usableLength(), 1);
}

TEST(Slider, AnEmptyRangeNeverDividesByZero) {
    // An empty range (0.5, 0.5) and an inverted one (1, 0).
    for (const auto& [lower, upper] : {std::pair{0.5, 0.5}, std::pair{1.0, 0.0}}) {
        SliderRig rig(0.5, lower, upper);
        ASSERT_TRUE(rig.window.show());
        // With no span to divide by, fraction is 0, the knob sits at 0, and a press anywhere sets
        // value to lower.
        EXPECT_EQ(rig.slider->fraction(), 0);
        EXPECT_TRUE(std::isfinite(rig.slider->knobRect().left()));
        EXPECT_EQ(rig.slider->knobRect().left(), 0);
        QTest::mousePress(rig.slider, Qt::LeftButton, {}, QPoint(150, 9));
        EXPECT_EQ(rig.slider->value(), lower);
        QTest::mouseRelease(rig.slider, Qt::LeftButton, {}, QPoint(150, 9));
        // Drawing it raises nothing either.
        const QImage image = render(*rig.slider, 1, white);
        EXPECT_FALSE(image.isNull());
    }
}

TEST(Slider, IsAnAdjustableSliderThatDoesNotReportEdits) {
    SliderRig rig(0.25, 0, 1);
    QAccessibleInterface* access = QAccessible::queryAccessibleInterface(rig.slider);
    ASSERT_NE(access, nullptr);
    EXPECT_EQ(access->role(), QAccessible::Slider);
    EXPECT_EQ(access->text(QAccessible::Name), "Volume");
    QAccessibleValueInterface* value = access->valueInterface();
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->minimumValue().toDouble(), 0);
    EXPECT_EQ(value->maximumValue().toDouble(), 1);
    EXPECT_EQ(value->currentValue().toDouble(), 0.25);
    // Setting the value through accessibility reports one valueChanged of 0.75 but, unlike a
    // pointer drag, no begin or end of editing.
    value->setCurrentValue(0.75);
    EXPECT_EQ(rig.slider->value(), 0.75);
    EXPECT_EQ(rig.values, std::vector<double>{0.75});
    EXPECT_TRUE(rig.edits.empty());
}

} // namespace
} // namespace tw
