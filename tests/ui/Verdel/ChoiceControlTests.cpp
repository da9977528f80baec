/*
 * Tests VDSegmented and VDChoiceRows against a binding the test owns: sizes, mouse and keyboard
 * choice, disabled states, drawn colours and what accessibility exposes. Owner supplies the
 * getter/setter binding and counts writes, which separates a click that wrote from one that was
 * ignored. mostDistinct and inkStrength read rendered pixels to find a title's colour and the
 * opacity its ink was drawn at. buildChoiceControls lays out the picture page that ChoiceSheet
 * renders in each appearance.
 */
#include "SheetRig.h"
#include "Verdel/Glyph.h"
#include "Verdel/KitPainter.h"
#include "Verdel/KitWrappedText.h"
#include "Verdel/VDChoiceRows.h"
#include "Verdel/VDRowButtonStyle.h"
#include "Verdel/VDRowContent.h"
#include "Verdel/VDRule.h"
#include "Verdel/VDSegmented.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace tw {
namespace {

using namespace kitrig;

// A value the caller owns, with a count of writes.
template <typename Value> struct Owner {
    Value value;
    int writes = 0;
    // Both lambdas capture `this`, so the Owner must outlive the control holding the binding and
    // must not be copied or moved after binding() is called.
    VDBinding<Value> binding() {
        return {[this] { return value; },
                [this](const Value& v) {
                    value = v;
                    // Every write counts, including one that stores the value already held.
                    ++writes;
                }};
    }
};

// Rounds the point to whole points before clicking.
void clickAt(QWidget* widget, QPointF point) {
    QTest::mouseClick(widget, Qt::LeftButton, {}, point.toPoint());
}

// Segments -----------------------------------------------------------------------------------------

TEST(Segmented, IsAsWideAsItsTitlesPlusPaddingAndExactly28High) {
    struct Case {
        std::vector<QString> titles;
    };
    const QFont font = VDSegmented::segmentFont();
    for (const Case& c : {Case{{"Off", "On", "Auto"}}, Case{{"Keep the microphone during calls"}},
                          Case{{"A", "B", "C", "D", "E"}}, Case{{}}}) {
        Owner<int> owner{0};
        std::vector<std::pair<int, QString>> options;
        qreal titles = 0;
        for (size_t i = 0; i < c.titles.size(); ++i) {
            options.push_back({int(i), c.titles[i]});
            titles += KitPainter::textWidth(c.titles[i], font);
        }
        VDSegmented control("Mode", owner.binding(), options);
        const qreal n = qreal(c.titles.size());
        const QSizeF ideal = control.idealSize();
        // Sum of title widths + 28 per segment + 2 per gap + 4. Three titles give titles + 84 + 4
        // + 4. With no titles, std::max keeps the gap term at 0, so the width is 4.
        EXPECT_NEAR(ideal.width(), titles + n * 28 + std::max(n - 1, 0.0) * 2 + 4, 1e-9) << n;
        // An empty control is only its 4-point padding high; any other is 28.
        EXPECT_EQ(ideal.height(), c.titles.empty() ? 4 : 28);
        // Never stretched or squeezed by a layout.
        EXPECT_EQ(control.minimumSize(), control.maximumSize());
        for (int i = 0; i < control.count(); ++i)
            EXPECT_EQ(control.segmentRect(i).height(), 24);
    }
}

TEST(Segmented, ClicksChooseByValueAndTheLookFollowsTheBinding) {
    Owner<QString> owner{"none of them"};
    VDSegmented control("Icon", owner.binding(),
                        {{"buds", "Buds"}, {"head", "Headphones"}, {"buds", "Twin"}});
    // The starting value matches no option, so no segment is chosen.
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(control.isChosen(i));
    // A click in the capsule's middle chooses; the padding between segments does not.
    clickAt(&control, control.segmentRect(0).center());
    EXPECT_EQ(owner.value, "buds");
    // Equal values are chosen together.
    EXPECT_TRUE(control.isChosen(0));
    EXPECT_TRUE(control.isChosen(2));
    const QRectF second = control.segmentRect(1);
    // One point left of segment 1 is in the gap between capsules.
    clickAt(&control, {second.left() - 1, second.center().y()});
    EXPECT_EQ(owner.writes, 1);
    // The capsule's rounded corner is outside the hit shape.
    clickAt(&control, second.topLeft() + QPointF(1, 1));
    EXPECT_EQ(owner.writes, 1);
    // Clicking the chosen segment writes the same value again.
    clickAt(&control, control.segmentRect(0).center());
    EXPECT_EQ(owner.writes, 2);
    EXPECT_EQ(owner.value, "buds");

    // Chosen: segOn capsule with ink text; the others show the track.
    owner.value = "head";
    const QImage image = render(control, 4, VD::paper.resolve(AppearanceName::light));
    // Sampled 8 points below the centre, off the title's glyphs: the chosen capsule is segOn and
    // the others show the chip-over-paper track.
    EXPECT_TRUE(near(at(image, second.center() + QPointF(0, 8)), VD::segOn.resolve(AppearanceName::light)))
        << describe(at(image, second.center() + QPointF(0, 8)));
    const QColor track =
        over(VD::chip.resolve(AppearanceName::light), VD::paper.resolve(AppearanceName::light));
    EXPECT_TRUE(near(at(image, control.segmentRect(0).center() + QPointF(0, 8)), track));
}

// The colour of the pixel in `rect` (points) that stands out most from `background`: where a line of
// text is drawn, its solid colour.
QColor mostDistinct(const QImage& image, const QRectF& rect, const QColor& background) {
    // Starts at the background, so an empty rect returns the background.
    QColor found = background;
    int farthest = -1;
    const qreal scale = image.devicePixelRatio();
    // Points to device pixels by the image's ratio; toAlignedRect rounds outward so edge pixels
    // are included.
    const QRect device = QRectF(rect.topLeft() * scale, rect.size() * scale).toAlignedRect();
    for (int y = device.top(); y <= device.bottom(); ++y)
        for (int x = device.left(); x <= device.right(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // Sum of per-channel RGB differences; alpha is ignored.
            const int distance = std::abs(pixel.red() - background.red()) +
                                 std::abs(pixel.green() - background.green()) +
                                 std::abs(pixel.blue() - background.blue());
            // Strictly greater: on a tie the first pixel in row order wins.
            if (distance > farthest) {
                farthest = distance;
                found = pixel;
            }
        }
    return found;
}

TEST(Segmented, TheChosenTitleIsInkAndTheOthersMutedInBothAppearances) {
    for (const AppearanceName appearance : {AppearanceName::light, AppearanceName::dark}) {
        SCOPED_TRACE(appearance == AppearanceName::light ? "light" : "dark");
        kitrig::SharedSettings settings(appearance);
        Owner<int> owner{1};
        VDSegmented control("Mode", owner.binding(), {{0, "Keep"}, {1, "Release"}, {2, "Auto"}});
        const QColor paper = VD::paper.resolve(appearance);
        const QImage image = render(control, 4, paper);
        const QColor track = over(VD::chip.resolve(appearance), paper);
        for (int i = 0; i < control.count(); ++i) {
            const bool chosen = control.isChosen(i);
            // A chosen title sits on segOn composed over the track; the others sit on the track
            // alone.
            const QColor background = chosen ? over(VD::segOn.resolve(appearance), track) : track;
            // The title's line, clear of the capsule's border.
            const QRectF title = control.segmentRect(i).adjusted(14, 4, -14, -4);
            const QColor drawn = mostDistinct(image, title, background);
            const QColor expected = (chosen ? VD::ink : VD::inkMuted).resolve(appearance);
            EXPECT_TRUE(near(drawn, expected, 8))
                << i << ": " << describe(drawn) << ", not " << describe(expected);
        }
    }
}

TEST(Segmented, DisabledIgnoresClicksAndKeysWithoutDimming) {
    Owner<int> owner{1};
    QWidget container;
    auto* control = new VDSegmented("Mode", owner.binding(), {{0, "Off"}, {1, "On"}}, &container);
    const QImage enabled = render(*control);
    // Disabling the parent disables the control as well.
    container.setEnabled(false);
    clickAt(control, control->segmentRect(0).center());
    QTest::keyClick(control, Qt::Key_Left);
    EXPECT_EQ(owner.writes, 0);
    // Pixel-identical to the enabled render: a disabled control is not dimmed.
    EXPECT_EQ(render(*control), enabled);
}

TEST(Segmented, ArrowsMoveTheChoiceAndSpaceTakesTheFirstWhenNoneIsChosen) {
    Owner<int> owner{-1};
    VDSegmented control("Mode", owner.binding(), {{0, "Off"}, {1, "On"}, {2, "Auto"}});
    struct Step {
        Qt::Key key;
        int expected;
    };
    // Space from no choice takes 0. Right moves 1, 2, then stays at 2 with no wrap. Left gives 1,
    // Up acts as Left (0), Left at the start stays 0, and Down acts as Right (1).
    for (const Step& step :
         {Step{Qt::Key_Space, 0}, Step{Qt::Key_Right, 1}, Step{Qt::Key_Right, 2}, Step{Qt::Key_Right, 2},
          Step{Qt::Key_Left, 1}, Step{Qt::Key_Up, 0}, Step{Qt::Key_Left, 0}, Step{Qt::Key_Down, 1}}) {
        QTest::keyClick(&control, step.key);
        EXPECT_EQ(owner.value, step.expected) << step.key;
    }
    owner.value = -1;
    QTest::keyClick(&control, Qt::Key_Left);
    // With no choice, Left takes the last option.
    EXPECT_EQ(owner.value, 2);
}

TEST(Segmented, ScreenReadersMeetAGroupOfRadioButtons) {
    Owner<int> owner{1};
    QWidget window;
    auto* control = new VDSegmented("Microphone during calls", owner.binding(),
                                    {{0, "Keep"}, {1, "Release"}, {2, "Auto"}}, &window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QAccessibleInterface* access = QAccessible::queryAccessibleInterface(control);
    ASSERT_NE(access, nullptr);
    // The control is a group named by its label. Its value is the chosen title, and its children
    // are radio buttons whose order matches indexOfChild.
    EXPECT_EQ(access->role(), QAccessible::Grouping);
    EXPECT_EQ(access->text(QAccessible::Name), "Microphone during calls");
    EXPECT_EQ(access->text(QAccessible::Value), "Release");
    EXPECT_TRUE(access->state().focusable);
    ASSERT_EQ(access->childCount(), 3);
    const char* titles[] = {"Keep", "Release", "Auto"};
    for (int i = 0; i < 3; ++i) {
        QAccessibleInterface* segment = access->child(i);
        ASSERT_NE(segment, nullptr);
        EXPECT_EQ(segment->role(), QAccessible::RadioButton);
        EXPECT_EQ(segment->text(QAccessible::Name), titles[i]);
        EXPECT_EQ(segment->state().checked, i == 1) << i;
        EXPECT_EQ(access->indexOfChild(segment), i);
    }
    // Choosing through the assistive tool writes the binding.
    access->child(2)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(owner.value, 2);
    EXPECT_TRUE(access->child(2)->state().checked);
    EXPECT_EQ(access->text(QAccessible::Value), "Auto");
}

// Choice rows --------------------------------------------------------------------------------------

TEST(ChoiceRows, RowsRulesChecksAndHeights) {
    // The owner starts at nullopt, so the first row, whose value is nullopt, starts checked.
    Owner<std::optional<QString>> owner{std::nullopt};
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* rows = new VDChoiceRows(owner.binding(),
                                  std::vector<VDChoiceOption<std::optional<QString>>>{
                                      {std::nullopt, "Built-in Microphone", "MacBook Pro", true},
                                      {QString("usb"), "USB Microphone", std::nullopt, true},
                                      {QString("gone"), "Studio Display", "Not connected", false},
                                      {QString("usb"), "Same value", QString(), true}},
                                  &window);
    layout->addWidget(rows);
    window.resize(340, 10);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Settles the window to its hint after exposure so the row heights checked below are the
    // laid-out ones.
    window.adjustSize();

    EXPECT_EQ(rows->findChildren<VDRowButton*>().size(), 4);
    const auto rules = rows->findChildren<VDRule*>();
    // One rule between each pair of rows: four rows, three rules.
    ASSERT_EQ(rules.size(), 3);
    for (int i = 0; i < 4; ++i) {
        EXPECT_GE(rows->row(i)->height(), 44) << i;
        EXPECT_EQ(rows->row(i)->width(), rows->width()) << i;
    }
    // Rules sit directly between rows.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(rules[i]->height(), 1);
        // QRect::bottom() is y + height − 1, so bottom + 1 is the first point under the row, and
        // the next row begins right after the 1-point rule.
        EXPECT_EQ(rules[i]->y(), rows->row(i)->geometry().bottom() + 1);
        EXPECT_EQ(rows->row(i + 1)->y(), rules[i]->y() + 1);
    }
    // A row counts as checked when its check glyph is visible.
    const auto checked = [&](int i) { return rows->row(i)->findChild<Glyph*>()->isVisible(); };
    EXPECT_TRUE(checked(0));
    EXPECT_FALSE(checked(1));

    // A click anywhere in the row chooses; an unavailable row ignores it; equal values check together.
    QTest::mouseClick(rows->row(1), Qt::LeftButton, {}, QPoint(rows->width() - 5, 5));
    EXPECT_EQ(owner.value, QString("usb"));
    EXPECT_TRUE(checked(1) && checked(3) && !checked(0));
    // Row 2 is unavailable, so writes stays at 1.
    QTest::mouseClick(rows->row(2), Qt::LeftButton, {}, rows->row(2)->rect().center());
    EXPECT_EQ(owner.writes, 1);

    // Disabling the list locks every row, and the check stays (how they look: the test below).
    rows->setEnabled(false);
    QTest::mouseClick(rows->row(0), Qt::LeftButton, {}, rows->row(0)->rect().center());
    EXPECT_EQ(owner.writes, 1);
    EXPECT_TRUE(checked(1));
}

// How strongly the most inked pixel in `rect` (points, in the image's own coordinates) shows `ink` over
// `background`: 1 where ink is solid, 0.4 where it is drawn at 0.4, 0 where there is none.
double inkStrength(const QImage& image, const QRect& rect, const QColor& background, const QColor& ink) {
    // Starts at 0, so pixels lighter than the background never give a negative strength.
    double strongest = 0;
    // The ratio is truncated to an integer, and the rect is scaled without rounding outward.
    const int scale = int(image.devicePixelRatio());
    const QRect device(rect.topLeft() * scale, rect.size() * scale);
    for (int y = device.top(); y <= device.bottom(); ++y)
        for (int x = device.left(); x <= device.right(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // Uses only the red channel. On a white background with black ink, a pixel of red 0.6
            // gives (0.6 − 1)/(0 − 1) = 0.4.
            const double share = (pixel.redF() - background.redF()) / (ink.redF() - background.redF());
            strongest = std::max(strongest, share);
        }
    return strongest;
}

TEST(ChoiceRows, AnUnavailableRowDimsItsTextsAndCheckTogetherOnce) {
    // Two rows of one value, both checked: one available, one not; then the whole list disabled.
    for (const AppearanceName appearance : {AppearanceName::light, AppearanceName::dark}) {
        for (const bool wholeList : {false, true}) {
            SCOPED_TRACE(std::string(appearance == AppearanceName::light ? "light" : "dark") +
                         (wholeList ? ", whole list disabled" : ", one row unavailable"));
            kitrig::SharedSettings settings(appearance);
            Owner<int> owner{1};
            QWidget window;
            auto* layout = new QVBoxLayout(&window);
            layout->setContentsMargins(0, 0, 0, 0);
            auto* rows =
                new VDChoiceRows(owner.binding(),
                                 std::vector<VDChoiceOption<int>>{{1, "Headset", std::nullopt, true},
                                                                  {1, "Display", "Unplugged", false}},
                                 &window);
            layout->addWidget(rows);
            // Sized to the layout's height for a 300-wide window, so both rows are fully drawn.
            window.resize(300, window.heightForWidth(300));
            if (wholeList)
                rows->setEnabled(false);
            const QColor paper = VD::paper.resolve(appearance);
            const QColor ink = VD::ink.resolve(appearance);
            window.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
            const QImage image = render(window, 4, paper);
            const auto strengths = [&](int i) {
                VDRowButton* row = rows->row(i);
                auto* content = qobject_cast<VDRowContent*>(row->label());
                // Maps the title rect from the content widget into window coordinates, matching
                // the render.
                const QRect title = content->titleRect().translated(content->mapTo(&window, QPoint()));
                auto* check = row->findChild<Glyph*>();
                const QRect mark(check->mapTo(&window, QPoint()), check->size());
                return std::pair{inkStrength(image, title, paper, ink), inkStrength(image, mark, paper, ink)};
            };
            const auto [availableTitle, availableCheck] = strengths(0);
            const auto [unavailableTitle, unavailableCheck] = strengths(1);
            const double dimmed = KitPainter::disabledOpacity;
            // An unavailable row dims its title and check once, by disabledOpacity. Disabling the
            // whole list must dim the available row by the same amount, not twice.
            EXPECT_NEAR(availableTitle, wholeList ? dimmed : 1, 0.05);
            EXPECT_NEAR(availableCheck, wholeList ? dimmed : 1, 0.05);
            EXPECT_NEAR(unavailableTitle, dimmed, 0.05);
            EXPECT_NEAR(unavailableCheck, dimmed, 0.05);
        }
    }
}

TEST(ChoiceRows, ALongDetailGrowsItsRow) {
    Owner<int> owner{0};
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* rows = new VDChoiceRows(
        owner.binding(),
        std::vector<VDChoiceOption<int>>{
            {0, "Ask",
             "Show a notification that asks which player to start, then remember the answer for "
             "next time and the time after that",
             true},
            {1, "Nothing", std::nullopt, true}},
        &window);
    layout->addWidget(rows);
    window.resize(260, 10);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // After exposure, resizes to the height the wrapped detail needs at 260, then lets the layout
    // apply it.
    window.resize(260, window.heightForWidth(260));
    QApplication::processEvents();
    EXPECT_GT(rows->row(0)->height(), 60);
    EXPECT_EQ(rows->row(1)->height(), 44);
    // Nothing is cut: the paragraph has the height its lines need.
    const auto* content = rows->row(0)->findChild<VDRowContent*>();
    ASSERT_NE(content, nullptr);
    const QRect detail = content->detailRect();
    // The detail rect is exactly as tall as its words wrap to at that width, and it ends inside
    // the content.
    EXPECT_EQ(detail.height(),
              WrappedWords(*content->detail(), VDType(VDType::caption).trackedFont()).height(detail.width()));
    EXPECT_LE(detail.bottom(), content->height());
}

TEST(ChoiceRows, PairsGiveAvailableRowsWithoutDetailAndEmptyGivesNothing) {
    Owner<int> owner{2};
    // Pairs make every row available with no detail; the value 2 chooses the second row.
    VDChoiceRows rows(owner.binding(), std::vector<std::pair<int, QString>>{{1, "One"}, {2, "Two"}});
    ASSERT_EQ(rows.count(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(rows.row(i)->isEnabled());
        const auto* content = rows.row(i)->findChild<VDRowContent*>();
        ASSERT_NE(content, nullptr);
        EXPECT_EQ(content->detail(), std::nullopt);
    }
    EXPECT_FALSE(rows.isChosen(0));
    EXPECT_TRUE(rows.isChosen(1));
    VDChoiceRows empty(owner.binding(), std::vector<std::pair<int, QString>>{});
    EXPECT_EQ(empty.count(), 0);
    // No options give no rows and a zero height hint.
    EXPECT_EQ(empty.sizeHint().height(), 0);
}

TEST(ChoiceRows, TabSpaceAndArrowsWithTheKeyboard) {
    Owner<int> owner{0};
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    // The segmented control shares the rows' binding, so writes from either control show in
    // owner.value.
    auto* before = new VDSegmented("Mode", owner.binding(), {{0, "A"}, {1, "B"}}, &window);
    layout->addWidget(before);
    auto* rows = new VDChoiceRows(owner.binding(),
                                  std::vector<VDChoiceOption<int>>{{0, "Zero", std::nullopt, true},
                                                                   {1, "One", std::nullopt, false},
                                                                   {2, "Two", std::nullopt, true}},
                                  &window);
    layout->addWidget(rows);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    before->setFocus();
    // Tab reaches the rows in order, skipping the unavailable one.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), rows->row(0));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), rows->row(2));
    // Space chooses the focused row.
    QTest::keyClick(rows->row(2), Qt::Key_Space);
    EXPECT_EQ(owner.value, 2);
    // Arrows move the choice over the available rows, taking the focus along.
    QTest::keyClick(rows->row(2), Qt::Key_Up);
    EXPECT_EQ(owner.value, 0);
    EXPECT_EQ(QApplication::focusWidget(), rows->row(0));
    QTest::keyClick(rows->row(0), Qt::Key_Up);
    EXPECT_EQ(owner.value, 0);
    // Down from 0 likewise skips row 1 to reach 2.
    QTest::keyClick(rows->row(0), Qt::Key_Down);
    EXPECT_EQ(owner.value, 2);
    // Back-tab into the segmented control, whose arrows move its own choice.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), before);
    owner.value = 0;
    QTest::keyClick(before, Qt::Key_Right);
    EXPECT_EQ(owner.value, 1);
}

TEST(ChoiceRows, ScreenReadersMeetButtonsWithTheirTextsAndTheSelectedTrait) {
    Owner<int> owner{1};
    VDChoiceRows rows(owner.binding(), std::vector<VDChoiceOption<int>>{{0, "Ask", "Every time", true},
                                                                        {1, "Nothing", std::nullopt, true},
                                                                        {2, "Music", std::nullopt, false}});
    struct Expected {
        const char* name;
        bool selected;
        bool disabled;
    };
    const Expected expected[] = {
        {"Ask, Every time", false, false}, {"Nothing", true, false}, {"Music", false, true}};
    for (int i = 0; i < 3; ++i) {
        QAccessibleInterface* access = QAccessible::queryAccessibleInterface(rows.row(i));
        ASSERT_NE(access, nullptr);
        EXPECT_EQ(access->role(), QAccessible::Button);
        EXPECT_EQ(access->text(QAccessible::Name), expected[i].name);
        EXPECT_EQ(access->state().selected, expected[i].selected) << i;
        EXPECT_EQ(access->state().disabled, expected[i].disabled) << i;
    }
    QAccessible::queryAccessibleInterface(rows.row(0))
        ->actionInterface()
        ->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(owner.value, 0);
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(rows.row(0))->state().selected);
    // A press on the unavailable row leaves the value at 0.
    QAccessible::queryAccessibleInterface(rows.row(2))
        ->actionInterface()
        ->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(owner.value, 0);
}

// Pictures -----------------------------------------------------------------------------------------

void buildChoiceControls(QWidget* page, AppearanceName) {
    // Static, because the bindings capture `this` and must outlive the page widgets. Each build of
    // the page reuses the same owners.
    static Owner<int> mode{1};
    static Owner<int> none{-1};
    static Owner<QString> mic{"usb"};
    caption(page, "SEGMENTED · CHOSEN · NONE CHOSEN · DISABLED (NO DIMMING) · EMPTY", {24, 16});
    auto* first = new VDSegmented("Mode", mode.binding(), {{0, "Keep"}, {1, "Release"}, {2, "Auto"}}, page);
    first->move(24, 40);
    (new VDSegmented("Mode", none.binding(), {{0, "Keep"}, {1, "Release"}, {2, "Auto"}}, page))->move(24, 80);
    // Shares `mode` with the first control, so both show the same choice; disabled through
    // setEnabled.
    auto* disabled = new VDSegmented("Mode", mode.binding(), {{0, "Off"}, {1, "On"}}, page);
    disabled->move(260, 40);
    disabled->setEnabled(false);
    (new VDSegmented("Mode", mode.binding(), std::vector<std::pair<int, QString>>{}, page))->move(260, 80);

    caption(page, "CHOICE ROWS · DETAIL · UNAVAILABLE · PRESSED · WHOLE LIST DISABLED", {24, 124});
    // Builds a 300-wide group at `x` holding the four microphone rows. The group is then sized to
    // its height for that width, and `enabled` disables the whole list through the group.
    const auto box = [page](int x, bool enabled) {
        auto* group = new Page(page);
        group->setGeometry(x, 148, 300, 10);
        auto* layout = new QVBoxLayout(group);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* rows = new VDChoiceRows(
            mic.binding(),
            std::vector<VDChoiceOption<QString>>{{"builtin", "Built-in Microphone", "MacBook Pro", true},
                                                 {"usb", "USB Microphone", std::nullopt, true},
                                                 {"display", "Studio Display Microphone",
                                                  "Not connected: plug the display in to use it", false},
                                                 {"other", "Headset", std::nullopt, true}},
            group);
        layout->addWidget(rows);
        group->setEnabled(enabled);
        group->resize(300, group->heightForWidth(300));
        return rows;
    };
    auto* rows = box(24, true);
    // Holds the last row down to draw its pressed look.
    rows->row(3)->setDown(true);
    box(340, false);
}

struct ChoicePage {
    // The name, page size and build hook that the SheetTest fixture reads.
    static constexpr const char* name = "ChoiceControls";
    static constexpr QSize pageSize{664, 400};
    static void build(QWidget* page, AppearanceName appearance) { buildChoiceControls(page, appearance); }
};

using ChoiceSheet = SheetTest<ChoicePage>;

TEST_F(ChoiceSheet, RendersInBothAppearances) {
    // Passes when the fixture reports the sheet, rendered in both appearances, as saved.
    EXPECT_TRUE(sheet->saved());
}

} // namespace
} // namespace tw
