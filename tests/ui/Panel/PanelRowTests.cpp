/*
 * Exercises the panel's row widgets: PanelModel's generation counter and not-yet-installed
 * actions, PanelRow's layout of title, wrapped detail, trailing controls and the view below, the
 * wrapping of RowActions, RowAction's replaceable title and handler, the row's accessibility and
 * announcements, and KeyedRows' reuse of rows by key. The layout tests put one row in a 300-point
 * VDPanel and flush layout requests repeatedly, so the wrapped heights settle before anything is
 * measured. The pixel checks render in the light appearance, and the announcement checks listen
 * through ScreenReader.
 */
#include "UI/KeyedRows.h"
#include "UI/PanelModel.h"
#include "UI/PanelRow.h"
#include "Verdel/KitText.h"
#include "Verdel/VDDisc.h"
#include "Verdel/VDPanel.h"
#include "Verdel/VDSlider.h"
#include "tests/support/AgentRig.h"
#include "tests/ui/ScreenReader.h"
#include "tests/ui/Verdel/KitRig.h"

#include <QAccessible>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>

namespace tw::test {
namespace {

// A row laid out in a 300-point panel, as the status panel shows it.
struct RowInPanel {
    // The panel's width fixes where the detail wraps; the rows inside it are checked to be at most
    // 284 wide.
    VDPanel panel{300};
    // Raw pointer to the row handed in, kept for inspection after it is added.
    PanelRow* row;
    explicit RowInPanel(PanelRow* made) : row(made) {
        panel.add(row);
        panel.resize(panel.sizeHint());
        panel.show();
        settle();
    }
    // Two passes: the width fixes the wrapped detail's height, which then fixes the row's.
    void settle() {
        // Each flush lets the row recompute its size hint from the width it now has, before the
        // panel is resized to that hint again.
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            panel.resize(panel.sizeHint());
        }
    }
};

// Before anything installs them, close, openSettings, openGuide and hideIcon must return without
// effect.
TEST(PanelModel, ActionsDoNothingUntilInstalledAndEachGenerationStepIsAnnounced) {
    AgentRig rig;
    PanelModel model(rig.s());
    model.close();
    model.openSettings();
    model.openGuide();
    model.hideIcon();

    QSignalSpy steps(&model, &PanelModel::generationChanged);
    EXPECT_EQ(model.generation(), 0);
    model.bump();
    model.bump();
    EXPECT_EQ(model.generation(), 2);
    ASSERT_EQ(steps.size(), 2);
    EXPECT_EQ(steps[1][0].toInt(), 2);
    // Setting the generation to the value it already has emits nothing.
    model.setGeneration(2);
    EXPECT_EQ(steps.size(), 2) << "no step, no redraw";
}

TEST(PanelRow, AnEmptyDetailShowsNoLineAndTheRowKeepsItsMinimumHeight) {
    // No detail and an empty detail must be treated alike.
    for (const std::optional<QString>& detail : {std::optional<QString>(), std::optional<QString>("")}) {
        RowInPanel rig(new PanelRow(GlyphName::head, "Studio", detail, false, false));
        EXPECT_FALSE(rig.row->detail());
        EXPECT_FALSE(rig.row->detailText()->isVisible());
        EXPECT_EQ(rig.row->height(), PanelRow::minimumRowHeight);
        // The title is centred in the row when it stands alone.
        const QRect title = rig.row->titleText()->geometry();
        // The title's centre, mapped into the row, must lie within 1.5 points of half the row's
        // height.
        EXPECT_NEAR(rig.row->titleText()->mapTo(rig.row, title.center() - title.topLeft()).y(),
                    rig.row->height() / 2.0, 1.5);
    }
}

TEST(PanelRow, ALongDetailWrapsAndGrowsTheRowWhileALongTitleStaysOnOneTruncatedLine) {
    // Repeated four times so the title is far wider than any row.
    const QString longTitle = QString("Headphones of a very long name ").repeated(4);
    const QString longDetail =
        "Another app keeps switching the mic while this line goes on and on, well past the width of a row";
    RowInPanel rig(new PanelRow(GlyphName::head, longTitle, longDetail, true, true));

    KitText* title = rig.row->titleText();
    // A height equal to the hint means one line; a width below the hint means it was elided rather
    // than widened.
    EXPECT_EQ(title->height(), title->sizeHint().height()) << "one line";
    EXPECT_LT(title->width(), title->sizeHint().width()) << "truncated, not widened";
    EXPECT_LE(rig.row->width(), 284);

    WrappedText* detail = rig.row->detailText();
    const QStringList lines = detail->lines(detail->width());
    EXPECT_GE(lines.size(), 3);
    EXPECT_EQ(lines.join(' ').simplified(), longDetail.simplified()) << "nothing cut";
    EXPECT_EQ(detail->height(), detail->heightForWidth(detail->width()));
    EXPECT_GT(rig.row->height(), PanelRow::minimumRowHeight);
    // The row must hold both texts plus 6 points above, a 1-point gap and 6 points below.
    EXPECT_GE(rig.row->height(), 6 + title->height() + 1 + detail->height() + 6);

    // A word wider than a line breaks inside itself rather than running off the row.
    detail->setText(QString(80, 'W'));
    EXPECT_GE(detail->lines(detail->width()).size(), 2);
}

TEST(RowActions, ButtonsThatDoNotFitSideBySideGoOnToANewLineWhole) {
    struct Case {
        const char* name;
        QStringList titles;
        bool secondHidden;
        int lines;
    };
    // The number of lines counts only visible buttons, so hiding the wide one brings two buttons
    // back onto one line.
    const std::vector<Case> cases{
        {"fit", {"Try Again", "Back"}, false, 1},
        {"too wide together", {"Try Again", "Allow Headphone Mic Now"}, false, 2},
        {"the wide one hidden", {"Try Again", "Allow Headphone Mic Now"}, true, 1},
        {"three", {"Open System Settings…", "Try Again", "Allow Headphone Mic Now"}, false, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QList<RowAction*> buttons;
        for (const QString& title : c.titles)
            buttons << new RowAction(title, {});
        auto* line = new RowActions(buttons);
        if (c.secondHidden)
            buttons[1]->hide();
        RowInPanel rig(
            new PanelRow(GlyphName::note, "Keep music quality", QString("Detail"), true, false, {}, line));

        EXPECT_EQ(line->lines().size(), c.lines);
        int bottom = 0;
        for (RowAction* button : buttons) {
            if (button->isHidden())
                continue;
            // Never cut short, never outside the row.
            EXPECT_EQ(button->width(), button->sizeHint().width()) << button->title().toStdString();
            EXPECT_LE(button->mapTo(rig.row, QPoint(button->width(), 0)).x(), rig.row->width());
            bottom = std::max(bottom, button->mapTo(rig.row, QPoint(0, button->height())).y());
        }
        // The lowest button must end at least 6 points above the row's bottom.
        EXPECT_LE(bottom, rig.row->height() - 6) << "the row grew to hold every line";
    }
}

TEST(PanelRow, TheDetailKeepsLineFeedsAndShowsMarkupAsText) {
    // The markup in both texts must show literally, and the line feed in the detail must start a
    // new line.
    RowInPanel rig(new PanelRow(GlyphName::note, "<b>Bold</b>", "Line one\n<i>two</i>", false, false));
    EXPECT_EQ(rig.row->titleText()->textFormat(), Qt::PlainText);
    EXPECT_EQ(rig.row->title(), "<b>Bold</b>");
    EXPECT_EQ(rig.row->detailText()->lines(rig.row->detailText()->width()),
              QStringList({"Line one", "<i>two</i>"}));
}

TEST(PanelRow, TheViewBelowIsInsetAndShowsOnlyWhileNotHidden) {
    auto* action = new RowAction("Try Again", {});
    RowInPanel rig(new PanelRow(GlyphName::note, "Keep music quality", "Status", false, false, {}, action));
    const int withBelow = rig.row->height();
    // The view below starts at the row's 8-point left margin plus belowInset.
    EXPECT_EQ(action->mapTo(rig.row, QPoint()).x(), 8 + PanelRow::belowInset);
    EXPECT_GE(withBelow, 6 + rig.row->titleText()->height() + 1 + rig.row->detailText()->height() + 6 +
                             action->height() + 6);

    // Hiding the view below must shrink the row, and showing it again must restore the exact
    // earlier height.
    action->hide();
    rig.settle();
    EXPECT_LT(rig.row->height(), withBelow);
    action->show();
    rig.settle();
    EXPECT_EQ(rig.row->height(), withBelow);

    rig.row->setBelow(nullptr);
    rig.settle();
    EXPECT_EQ(rig.row->below(), nullptr);
}

TEST(PanelRow, TrailingControlsSitAtTheEndTenPointsApartAndAHiddenOneTakesNoRoom) {
    auto* first = new RowAction("Connect", {});
    auto* second = new RowAction("More", {});
    RowInPanel rig(new PanelRow(GlyphName::head, "Studio", "Connected", true, true, {first, second}));
    // geometry().right() is the last pixel, hence the minus 1 when measuring the 10-point gap.
    EXPECT_EQ(second->geometry().left() - first->geometry().right() - 1, 10);
    EXPECT_EQ(second->mapTo(rig.row, QPoint(second->width(), 0)).x(), rig.row->width() - 8);

    second->hide();
    rig.settle();
    // With the second control hidden, the first moves to the row's end instead of leaving a gap.
    EXPECT_EQ(first->mapTo(rig.row, QPoint(first->width(), 0)).x(), rig.row->width() - 8);
}

TEST(PanelRow, TheHighlightIsAChipGroundAndTheRowIsOneElementHoldingItsControls) {
    // Forces the light appearance so the ground can be compared with the chip colour resolved for
    // light.
    kitrig::SharedSettings light(AppearanceName::light);
    for (bool highlighted : {false, true}) {
        RowInPanel rig(new PanelRow(GlyphName::head, "Studio", std::nullopt, false, highlighted,
                                    {new RowAction("Connect", {})}));
        const QImage image = kitrig::render(*rig.row);
        // Near the top right of the row: the ground must match the chip colour within 3 when
        // highlighted and be fully transparent when not.
        const QColor ground = kitrig::at(image, QPointF(rig.row->width() - 80, 3));
        if (highlighted)
            EXPECT_TRUE(kitrig::near(ground, VD::chip.resolve(AppearanceName::light), 3))
                << kitrig::describe(ground);
        else
            EXPECT_EQ(ground.alpha(), 0);
        // The rounded corner leaves the very corner bare.
        EXPECT_EQ(kitrig::at(image, QPointF(0.5, 0.5)).alpha(), 0);
    }

    installKitAccessibility();
    RowInPanel rig(
        new PanelRow(GlyphName::head, "Studio", std::nullopt, false, false, {new RowAction("Connect", {})}));
    // The row must be one Grouping element, named by its title, that holds the Connect button
    // among its children.
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(rig.row);
    ASSERT_TRUE(element);
    EXPECT_EQ(element->role(), QAccessible::Grouping);
    EXPECT_EQ(element->text(QAccessible::Name), "Studio");
    bool holdsButton = false;
    for (int i = 0; i < element->childCount(); ++i)
        holdsButton |= element->child(i)->text(QAccessible::Name) == "Connect";
    EXPECT_TRUE(holdsButton);
    // Pressing the row does nothing, so a screen reader is offered no press; its button is.
    ASSERT_TRUE(element->actionInterface());
    EXPECT_FALSE(
        element->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
}

// A screen reader hears a detail that changes while it shows, with its new words; one that goes is heard
// going, never as an empty text, and one that comes back is heard coming with its words. A row not on
// screen says nothing.
TEST(PanelRow, ADetailIsHeardChangingGoingAndComing) {
    RowInPanel rig(new PanelRow(GlyphName::head, "Studio", QString("Not connected"), false, false));
    QWidget* detail = rig.row->detailText();
    struct Step {
        std::optional<QString> detail;
        std::vector<std::string> named;
        std::optional<QAccessible::Event> seen;
        // The words the detail has when it is heard going or coming: never empty.
        QString heardAs;
    };
    // A change while the detail shows renames it; removing the detail sends ObjectHide with the
    // last words; restoring it sends ObjectShow with the new words and no rename.
    const Step steps[] = {
        {"Connecting…", {"Connecting…"}, std::nullopt, {}},
        {std::nullopt, {}, QAccessible::ObjectHide, "Connecting…"},
        {"Connected", {}, QAccessible::ObjectShow, "Connected"},
    };
    ScreenReader reader;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.detail.value_or("none").toStdString());
        // Cleared each step so that only this step's events are checked.
        reader.clear();
        rig.row->setDetail(step.detail);
        EXPECT_EQ(reader.namesChanged(detail), step.named);
        if (step.seen) {
            EXPECT_TRUE(std::any_of(
                reader.heard().begin(), reader.heard().end(), [&](const ScreenReader::Heard& heard) {
                    return heard.type == *step.seen && heard.object == detail && heard.name == step.heardAs;
                }));
        }
    }

    // With the panel hidden, changing the detail must announce nothing.
    rig.panel.hide();
    reader.clear();
    rig.row->setDetail(QString("Disconnecting…"));
    EXPECT_EQ(reader.namesChanged(detail), std::vector<std::string>());
}

TEST(RowAction, TitleAndActionChangeOnTheSameButton) {
    int first = 0;
    int second = 0;
    RowAction action("Allow Headphone Mic Now", [&] { ++first; });
    action.show();
    // A new RowAction defaults to the extra-small secondary style with no arrow.
    EXPECT_EQ(action.buttonStyle().variant(), VDButtonStyle::Variant::secondary);
    EXPECT_EQ(action.buttonStyle().size(), VDButtonStyle::Size::xs);
    EXPECT_FALSE(action.buttonStyle().arrow());
    QTest::mouseClick(&action, Qt::LeftButton);
    action.setTitle("Back to Music Quality");
    action.setAction([&] { ++second; });
    // After the swap, the same widget sizes itself like a new button with the new title.
    EXPECT_EQ(action.sizeHint(), VDButton("Back to Music Quality", action.buttonStyle(), {}).sizeHint());
    // Clicked at its centre, worked out from its current size.
    QTest::mouseClick(&action, Qt::LeftButton, {}, QPoint(action.width() / 2, action.height() / 2));
    // Each handler ran once: the first before the swap and the second after it.
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);
}

// A row with a slider and a state of its own, to watch what a keyed update keeps.
struct SliderRow : QWidget {
    // Parented to the row, so it is destroyed together with the row.
    VDSlider* slider = new VDSlider("Volume", 0.5, 0, 1, {}, this);
    // Marks a row instance so the test can tell a kept row from a newly made one.
    int ownState = 0;
    SliderRow() { slider->setGeometry(0, 0, 200, VDSlider::height); }
};

TEST(KeyedRows, KeepsRowsOfStayingIdentitiesMakesNewOnesAndRemovesGoneOnesInTheWantedOrder) {
    QWidget host;
    KeyedRows<SliderRow> rows(&host);
    int made = 0;
    // Counts calls so the test can see which keys got new rows.
    auto make = [&](const QString&) {
        ++made;
        return new SliderRow;
    };
    rows.update({"a", "b", "c"}, make);
    EXPECT_EQ(made, 3);
    QPointer<SliderRow> a = rows.row("a");
    QPointer<SliderRow> b = rows.row("b");
    QPointer<SliderRow> c = rows.row("c");
    a->ownState = 7;

    // The duplicate "a" is kept once, at its first position; "b" is dropped and "d" is made.
    rows.update({"c", "a", "d", "a"}, make);
    EXPECT_EQ(made, 4) << "only the new identity is made";
    EXPECT_EQ(rows.keys(), QStringList({"c", "a", "d"}));
    EXPECT_EQ(rows.row("a"), a.data());
    EXPECT_EQ(rows.row("c"), c.data());
    EXPECT_EQ(a->ownState, 7);
    auto* layout = rows.widget()->layout();
    EXPECT_EQ(layout->indexOf(c), 0);
    EXPECT_EQ(layout->indexOf(a), 1);
    EXPECT_EQ(layout->indexOf(rows.row("d")), 2);
    EXPECT_EQ(rows.row("b"), nullptr);
    // Removed rows are deleted through posted deferred deletes, so these are flushed before
    // checking the QPointer.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(b.isNull()) << "the gone identity's row is deleted";

    // A row that leaves and comes back starts afresh.
    rows.update({}, make);
    EXPECT_TRUE(rows.empty());
    rows.update({"a"}, make);
    // ownState 0 shows that the row is a new SliderRow, not the old one.
    EXPECT_EQ(rows.row("a")->ownState, 0);
}

TEST(KeyedRows, AHeldSliderStaysHeldAcrossAnUpdate) {
    QWidget host;
    auto* stack = new QVBoxLayout(&host);
    KeyedRows<SliderRow> rows(&host);
    stack->addWidget(rows.widget());
    auto make = [](const QString&) { return new SliderRow; };
    rows.update({"a", "b"}, make);
    host.resize(300, 200);
    host.show();

    VDSlider* held = rows.row("b")->slider;
    // A press at x 50 starts a drag that must survive an update inserting a new row before this
    // one.
    QTest::mousePress(held, Qt::LeftButton, {}, QPoint(50, 9));
    ASSERT_TRUE(held->dragging());
    rows.update({"new", "b"}, make);
    // The layout is flushed so the reordering has really been applied while the slider is still
    // pressed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    EXPECT_EQ(rows.row("b")->slider, held);
    EXPECT_TRUE(held->dragging());
    QTest::mouseRelease(held, Qt::LeftButton, {}, QPoint(60, 9));
    EXPECT_FALSE(held->dragging());
}

} // namespace
} // namespace tw::test
