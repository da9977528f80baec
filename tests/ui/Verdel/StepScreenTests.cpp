/*
 * Checks how VDStepScreen lays out, colours and exposes itself, and saves a reference sheet for
 * each app. makeScreen builds the screen that every test and sheet page uses, and only the app and
 * title change between them. ScreenRig shows that screen at a given window size in the light
 * appearance. It then processes events so that geometry is settled before any test reads it.
 * inScreen turns each child's rectangle into screen coordinates, so the expectations are absolute
 * positions. The three sheet pages plug into SheetTest, and each fixture then checks its sheet.
 */
#include "SheetRig.h"
#include "Verdel/DotField.h"
#include "Verdel/KitWrappedText.h"
#include "Verdel/Mark.h"
#include "Verdel/VDButtonStyle.h"
#include "Verdel/VDGroup.h"
#include "Verdel/VDLabel.h"
#include "Verdel/VDRow.h"
#include "Verdel/VDRule.h"
#include "Verdel/VDStatus.h"
#include "Verdel/VDStepList.h"
#include "Verdel/VDStepScreen.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace tw {
namespace {

using namespace kitrig;

// makeScreen passes index 2 with these five names, so "Quality" is the current step, which the
// accessibility test reads back as "Step 3 of 5".
const QStringList steps{"Welcome", "Headphones", "Quality", "Play key", "Done"};
// The wrap test expects this title to take at least two lines at the title's 300 width.
const QString longTitle = "Keep every song in full quality";

// With no parent the caller owns the result: ScreenRig holds it in a unique_ptr, while a sheet
// page passes the page as parent.
VDStepScreen* makeScreen(VDApp app, const QString& title, QWidget* parent = nullptr) {
    // Every button is medium sized; only Continue asks for the arrow.
    auto button = [](const char* label, VDButtonStyle::Variant variant, bool arrow) {
        return new VDButton(label, VDButtonStyle(variant, VDButtonStyle::Size::md, arrow), {});
    };
    // The arguments are the app, the step names, the current index, the kicker (read back as "STEP
    // THREE"), the title, the paragraph, the rows of the group and the buttons.
    return new VDStepScreen(
        app, steps, 2, "Step three", title,
        "While no call needs the headphone microphone, the Mac's own microphone takes the input.",
        {new VDSwitchRow("Keep music quality", QString("Holds the input on the Mac"), GlyphName::levels,
                         [] { return true; }, {}),
         new VDRule(0),
         new VDRow(GlyphName::mic, "Microphone", QString("MacBook Pro Microphone"),
                   new VDStatus(VDStatus::Kind::allowed, std::nullopt))},
        {button("Continue", VDButtonStyle::Variant::primary, true),
         button("Back", VDButtonStyle::Variant::secondary, false)},
        parent);
}

// A shown screen at a window size, laid out as the guide window lays it out.
struct ScreenRig {
    // The rig owns the screen, so each rig in a test shows and destroys its own screen.
    std::unique_ptr<VDStepScreen> screen;
    ScreenRig(VDApp app, const QString& title, QSize size) : screen(makeScreen(app, title)) {
        // The appearance is set before show so that colours resolve against the light paper the
        // identity test samples.
        Appearance::set(screen.get(), AppearanceName::light);
        screen->resize(size);
        screen->show();
        // Without this pass the layout has not run and the geometry checks would read unsettled
        // sizes.
        QCoreApplication::processEvents();
    }
    // Keeps the widget's size and maps only its origin, so a label at 28,44 inside the column at x
    // 206 comes out at 234,44.
    QRect inScreen(QWidget* widget) const {
        return QRect(widget->mapTo(screen.get(), QPoint()), widget->size());
    }
};

// The panel's height follows the window, but the dot field stays 206 by 388 with 42 dots, and the
// mark follows the bottom edge: at 520 high its top is 396.
TEST(StepScreen, PanelIsAlways206WideWithTheFieldAtItsCornerAndTheMarkShiftedOffItsPlace) {
    // 560 by 388 is the sheet page size; the other two sizes show which parts follow the height
    // and which stay fixed.
    for (QSize size : {QSize(560, 388), QSize(800, 520), QSize(620, 440)}) {
        SCOPED_TRACE(size.width());
        ScreenRig rig(VDApp::tonwell, "Music quality", size);
        EXPECT_EQ(rig.inScreen(rig.screen->panel()), QRect(0, 0, 206, size.height()));
        EXPECT_EQ(rig.inScreen(rig.screen->dotField()), QRect(0, 0, 206, 388));
        EXPECT_EQ(rig.screen->dotField()->rects().size(), 42u);
        EXPECT_EQ(rig.inScreen(rig.screen->stepList()).topLeft(), QPoint(16, 56));
        // Padded 16 from the leading and bottom edges, then 14 left and 10 down.
        EXPECT_EQ(rig.inScreen(rig.screen->mark()), QRect(2, size.height() - 124, 118, 118));
        // The column's text hangs 44 from the top and 28 in from its edge, whatever the height.
        EXPECT_EQ(rig.inScreen(rig.screen->column()).left(), 206);
        // 206 + 28 = 234, measured from the screen's left edge.
        EXPECT_EQ(rig.inScreen(rig.screen->kickerLabel()).topLeft(), QPoint(206 + 28, 44));
        EXPECT_EQ(rig.inScreen(rig.screen->titleText()).left(), 206 + 28);
    }
}

// Compares a one-line title with a wrapped one in the same 560 by 388 window and measures how far
// the content below moves.
TEST(StepScreen, ALongTitleWrapsWithin300AndPushesTheRestDown) {
    ScreenRig shortRig(VDApp::tonwell, "Music quality", {560, 388});
    ScreenRig longRig(VDApp::tonwell, longTitle, {560, 388});
    const VDStepScreen& one = *shortRig.screen;
    const VDStepScreen& two = *longRig.screen;
    // 560 minus the 206 panel leaves 354 for the column.
    EXPECT_EQ(one.column()->width(), 354);
    // A title that fits holds its one line at the width it is given: no second line falls off.
    const int oneLine = QFontMetrics(one.titleText()->font()).height();
    EXPECT_GE(one.titleText()->height(), oneLine);
    EXPECT_LT(one.titleText()->height(), 2 * oneLine);
    // The title's height comes from heightForWidth at its own width, so it fits its text exactly.
    EXPECT_EQ(one.titleText()->height(), one.titleText()->heightForWidth(one.titleText()->width()));
    EXPECT_EQ(two.titleText()->width(), 300);
    const int line = QFontMetrics(two.titleText()->font()).height();
    EXPECT_GE(two.titleText()->height(), 2 * line);
    EXPECT_EQ(two.titleText()->height(), two.titleText()->heightForWidth(300));
    // Both the paragraph and the group shift by exactly this amount, so nothing under the title is
    // positioned independently of the title's height.
    const int pushed = two.titleText()->height() - one.titleText()->height();
    // Two pixels of slack allow the wrapped layout to come out a little shorter than one full line
    // more.
    EXPECT_GE(pushed, line - 2);
    EXPECT_EQ(longRig.inScreen(two.paragraph()).top() - shortRig.inScreen(one.paragraph()).top(), pushed);
    EXPECT_EQ(longRig.inScreen(two.group()).top() - shortRig.inScreen(one.group()).top(), pushed);
    // Kicker, title, paragraph 10 apart; the box 8 further.
    EXPECT_EQ(two.paragraph()->y(), two.titleText()->geometry().bottom() + 1 + 10);
    EXPECT_EQ(longRig.inScreen(two.group()).top(), longRig.inScreen(two.paragraph()).bottom() + 1 + 10 + 8);
    // The group is capped at the same 300 as the title, not the 354 of the column.
    EXPECT_EQ(two.group()->width(), 300);

    // In a wider window the title still wraps at 300.
    ScreenRig wide(VDApp::tonwell, longTitle, {900, 388});
    // At 900 wide the column has 694 pixels, yet the title keeps 300 and wraps to the same height.
    EXPECT_EQ(wide.screen->titleText()->width(), 300);
    EXPECT_EQ(wide.screen->titleText()->height(), two.titleText()->height());
}

TEST(StepScreen, IdentityColoursThePanelMarkAndStepsButNotThePaper) {
    for (VDApp app : VDApp::allCases) {
        SCOPED_TRACE(app.name().toStdString());
        ScreenRig rig(app, "Music quality", {560, 500});
        // Colours are sampled from a rendering at factor 2, with every point given in screen
        // coordinates.
        const QImage image = render(*rig.screen, 2);
        const QColor loud = app.loud().resolve(AppearanceName::light);
        // At 200,495 the point is inside the 206-wide panel but below the 388-high field and right
        // of the mark, so it shows the plain panel colour.
        EXPECT_TRUE(near(at(image, {200, 495}), loud)) << describe(at(image, {200, 495}));
        // At 550,490 the point is in the column, which stays paper for every app.
        EXPECT_TRUE(near(at(image, {550, 490}), VD::paper.resolve(AppearanceName::light)));
        EXPECT_EQ(rig.screen->dotField()->app(), app);
        EXPECT_EQ(rig.screen->mark()->app(), app);
        EXPECT_EQ(vdApp(rig.screen->group()), app);
        // A dot of the field in the identity's dot colour.
        const DotFieldRect first = rig.screen->dotField()->rects().front();
        // The centre of the first dot rectangle lands on the dot itself rather than on the field
        // behind it.
        const QPointF dot(first.x + first.width / 2, first.y + first.height / 2);
        EXPECT_TRUE(near(at(image, dot), DotField::dotColor(app).resolve(AppearanceName::light)));
    }
}

// The mark and the field must report invisible, so screen readers skip them, while the five steps,
// the title and the kicker are read with their text.
TEST(StepScreen, DecorationIsHiddenAndTheStepsAndTextsAreRead) {
    ScreenRig rig(VDApp::harborlift, "Music quality", {560, 388});
    QAccessibleInterface* mark = QAccessible::queryAccessibleInterface(rig.screen->mark());
    ASSERT_NE(mark, nullptr);
    EXPECT_TRUE(mark->state().invisible) << mark->role();
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(rig.screen->dotField())->state().invisible);
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(rig.screen->stepList());
    ASSERT_EQ(list->childCount(), 5);
    EXPECT_EQ(list->child(2)->text(QAccessible::Name), "Step 3 of 5, Quality, current");
    EXPECT_EQ(QAccessible::queryAccessibleInterface(rig.screen->titleText())->text(QAccessible::Name),
              "Music quality");
    EXPECT_EQ(QAccessible::queryAccessibleInterface(rig.screen->kickerLabel())->text(QAccessible::Name),
              "STEP THREE");
}

// One page type per app; name selects that app's sheet, and pageSize matches the 560 by 388 layout
// used in the tests.
template <VDApp::Value app> struct StepScreenSheetPage {
    static constexpr const char* name = app == VDApp::tonwell      ? "verdel-step-screen-tonwell"
                                        : app == VDApp::harborlift ? "verdel-step-screen-harborlift"
                                                                   : "verdel-step-screen-corvale";
    static constexpr QSize pageSize{560, 388};
    static void build(QWidget* page, AppearanceName) {
        // Harborlift gets the long title, so one saved sheet shows the wrapped layout.
        auto* screen = makeScreen(app, app == VDApp::harborlift ? longTitle : QString("Music quality"), page);
        // A margin-free layout makes the screen fill the whole page.
        auto* fill = new QVBoxLayout(page);
        fill->setContentsMargins(0, 0, 0, 0);
        fill->addWidget(screen);
        settle(page);
    }
};
using TonwellSheet = SheetTest<StepScreenSheetPage<VDApp::tonwell>>;
using HarborliftSheet = SheetTest<StepScreenSheetPage<VDApp::harborlift>>;
using CorvaleSheet = SheetTest<StepScreenSheetPage<VDApp::corvale>>;

TEST_F(TonwellSheet, IsSaved) {
    EXPECT_TRUE(sheet->saved());
}
TEST_F(HarborliftSheet, IsSaved) {
    EXPECT_TRUE(sheet->saved());
}
TEST_F(CorvaleSheet, IsSaved) {
    EXPECT_TRUE(sheet->saved());
}

} // namespace
} // namespace tw
