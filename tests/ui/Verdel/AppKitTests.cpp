/*
 * Drives the kit widgets (menu items, switches, buttons, key rows, hover rows, panel headers and
 * the status panel) with simulated mouse, key and accessibility actions. Each test then checks the
 * widget's callbacks, geometry and rendered pixels. Widgets are parented to a stack-owned QMenu,
 * Window or panel, so Qt's parent ownership deletes them when the test ends. The status panel
 * tests run on a virtual clock, so the reopen delay after a close can be stepped past without
 * waiting.
 */
#include "KitRig.h"
#include "Platform/Sim/VirtualClock.h"
#include "Verdel/AppKit/VDKitStatusPanel.h"
#include "Verdel/AppKit/VDKitView.h"
#include "Verdel/AppKit/VDMenuItem.h"
#include "Verdel/VDSwitch.h"
#include "Verdel/VDType.h"

#include <QAccessible>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>

namespace tw {
namespace {

using namespace kitrig;

// Left-aligned ink text in the font and tracking of `style`; width expectations below call
// text(...).size(), so they use the same metrics the widgets measure with.
VDKitText text(const QString& string, VDType style = VDType::text) {
    return VDKitText{string, style.font(), VD::ink, style.tracking(), Qt::AlignLeft};
}

// A 320×120 host in the light appearance. show() returns whether the window was exposed, and
// callers ASSERT on it because mouse events need a mapped window.
struct Window {
    QWidget widget;
    Window() {
        widget.resize(320, 120);
        Appearance::set(&widget, AppearanceName::light);
    }
    bool show() {
        widget.show();
        return QTest::qWaitForWindowExposed(&widget);
    }
};

TEST(MenuItem, ChosenFromItsMenuRunsItsHandlerOnce) {
    int runs = 0;
    QMenu menu;
    // A null QIcon and a counting handler; the menu is the parent, so it deletes the item.
    auto* item = new VDMenuItem(
        "Pair New Device…", QIcon(), [&] { ++runs; }, &menu);
    // An empty handler ({}): triggering this item below must leave `runs` unchanged.
    auto* other =
        new VDMenuItem("Studio Buds", GlyphName(GlyphName::buds).image(16, Qt::black, true, 1.6), {}, &menu);
    menu.addAction(other);
    menu.addAction(item);
    EXPECT_TRUE(item->icon().isNull());
    EXPECT_FALSE(other->icon().isNull());
    EXPECT_TRUE(item->isEnabled());
    EXPECT_FALSE(item->isChecked());
    EXPECT_TRUE(item->shortcut().isEmpty());

    // The menu has to be exposed before actionGeometry gives a point worth clicking.
    menu.popup(QPoint(10, 10));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
    QTest::mouseClick(&menu, Qt::LeftButton, {}, menu.actionGeometry(item).center());
    EXPECT_EQ(runs, 1);
    // Choosing an item also closes the menu.
    EXPECT_FALSE(menu.isVisible());
    // A handler-less item does nothing when chosen.
    other->trigger();
    EXPECT_EQ(runs, 1);
}

TEST(KitSwitch, FlipsOnAReleaseInsideOnlyAndTellsItsOwner) {
    Window window;
    std::vector<bool> changes;
    auto* toggle = new VDKitSwitch(
        false, VDKitApp::from(VDApp::corvale), "Media keys", [&](bool on) { changes.push_back(on); },
        &window.widget);
    toggle->move(10, 10);
    ASSERT_TRUE(window.show());
    // The switch keeps a fixed 36×22 size, so (18, 11) is its centre.
    EXPECT_EQ(toggle->size(), QSize(36, 22));

    QTest::mousePress(toggle, Qt::LeftButton, {}, QPoint(18, 11));
    EXPECT_FALSE(toggle->isOn());
    // The release at x 60 lies past the 36-point width, so the press is cancelled: no flip and no
    // callback.
    QTest::mouseRelease(toggle, Qt::LeftButton, {}, QPoint(60, 11));
    EXPECT_FALSE(toggle->isOn());
    EXPECT_TRUE(changes.empty());

    QTest::mouseClick(toggle, Qt::LeftButton, {}, QPoint(18, 11));
    EXPECT_TRUE(toggle->isOn());
    EXPECT_EQ(changes, std::vector<bool>{true});

    // The accessible checkbox takes its name from the label and mirrors isOn(). Its toggle action
    // goes through the same callback path as a click, so `changes` records false.
    QAccessibleInterface* access = QAccessible::queryAccessibleInterface(toggle);
    ASSERT_NE(access, nullptr);
    EXPECT_EQ(access->role(), QAccessible::CheckBox);
    EXPECT_EQ(access->text(QAccessible::Name), "Media keys");
    EXPECT_TRUE(access->state().checked);
    access->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_FALSE(toggle->isOn());
    EXPECT_EQ(changes, (std::vector<bool>{true, false}));
}

// For each on/off state and each app, draws a VDSwitch and a VDKitSwitch in identical dark 36×22
// parents at scale 3. The two pictures must match pixel for pixel, and the message names the
// failing case.
TEST(KitSwitch, DrawsExactlyAsTheKitSwitchDoes) {
    for (bool on : {false, true}) {
        for (VDApp app : VDApp::allCases) {
            QWidget a, b;
            for (QWidget* tree : {&a, &b}) {
                tree->resize(36, 22);
                setVdApp(tree, app);
                Appearance::set(tree, AppearanceName::dark);
            }
            new VDSwitch("x", on, &a);
            new VDKitSwitch(on, VDKitApp::from(app), "x", {}, &b);
            EXPECT_EQ(render(a, 3), render(b, 3)) << "on " << on << " " << app.rawValue();
        }
    }
}

TEST(KitButton, PressedDraggedOutAndReleasedOutsideRunsNothingAndDrawsUnpressed) {
    Window window;
    int runs = 0;
    auto* button = new VDKitButton(
        text("Allow"), VDKitButton::Variant::primary, 32, [&] { ++runs; }, &window.widget);
    button->move(10, 10);
    ASSERT_TRUE(window.show());
    // The primary 32-high button is its ceiled text width plus 30, and the secondary 24-high one
    // plus 22. For example, text 34.2 points wide gives a primary button 35 + 30 = 65 wide.
    EXPECT_EQ(button->width(), qCeil(text("Allow").size().width()) + 30);
    EXPECT_EQ(button->height(), 32);
    VDKitButton small(text("Allow"), VDKitButton::Variant::secondary, 24, {});
    EXPECT_EQ(small.sizeHint().width(), qCeil(text("Allow").size().width()) + 22);

    const QPoint middle = button->rect().center();
    QTest::mousePress(button, Qt::LeftButton, {}, middle);
    EXPECT_TRUE(button->pressed());
    // Dragging out clears pressed(), and dragging back in sets it again. Only where the release
    // lands decides whether the handler runs.
    QTest::mouseMove(button, QPoint(button->width() + 40, middle.y()));
    EXPECT_FALSE(button->pressed());
    QTest::mouseMove(button, middle);
    EXPECT_TRUE(button->pressed());
    QTest::mouseMove(button, QPoint(button->width() + 40, middle.y()));
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(button->width() + 40, middle.y()));
    EXPECT_FALSE(button->pressed());
    EXPECT_EQ(runs, 0);
    // After the cancelled press, the pixel at (8, 16), drawn over white at scale 2, must match the
    // light ink colour within 3.
    const QColor rest = at(render(*button, 2, Qt::white), {8, 16});
    EXPECT_TRUE(near(rest, VD::ink.resolve(AppearanceName::light), 3)) << describe(rest);

    QTest::mouseClick(button, Qt::LeftButton, {}, middle);
    EXPECT_EQ(runs, 1);
    QAccessibleInterface* access = QAccessible::queryAccessibleInterface(button);
    EXPECT_EQ(access->role(), QAccessible::Button);
    EXPECT_EQ(access->text(QAccessible::Name), "Allow");
    // The accessibility press action runs the same handler as a click.
    access->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(runs, 2);
}

TEST(KitKeyRow, ChipFitsTheKeysAndAReleaseInTheRowFlipsItsSwitch) {
    Window window;
    bool last = false;
    auto* toggle =
        new VDKitSwitch(false, VDKitApp::from(VDApp::tonwell), "Play", [&](bool on) { last = on; });
    auto* row = new VDKitKeyRow(text("K", VDType::mono), text("Play or pause"), toggle, &window.widget);
    row->resize(300, 30);
    ASSERT_TRUE(window.show());
    // A one-key chip sits 8 in and 4 down and is 34×22. The switch is right-aligned with an
    // 8-point margin: 300 − 8 − 36 = 256.
    EXPECT_EQ(row->chipRect(), QRectF(8, 4, 34, 22));
    EXPECT_EQ(toggle->geometry(), QRect(300 - 8 - 36, 4, 36, 22));

    const VDKitText wide = text("⌃⌥⇧⌘ SPACE", VDType::mono);
    // Keeps the wide text over 22 points so its chip, ceil(width) + 12, comes out wider than the
    // 34 points of the one-key chip.
    ASSERT_GT(wide.size().width(), 22);
    VDKitKeyRow wideRow(wide, text("Next"),
                        new VDKitSwitch(false, VDKitApp::from(VDApp::tonwell), "Next", {}));
    EXPECT_EQ(wideRow.chipRect().width(), qCeil(wide.size().width()) + 12);

    // (150, 15) is in the row's middle, away from the switch. The click still flips the switch and
    // reaches its callback.
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(150, 15));
    EXPECT_TRUE(toggle->isOn());
    EXPECT_TRUE(last);
}

TEST(KitHover, IconButtonAndMenuRowHighlightUnderThePointerAndActOnARelease) {
    Window window;
    int icons = 0, rows = 0;
    auto* icon = new VDKitIconButton(
        GlyphName::gear, "Settings", [&] { ++icons; }, &window.widget);
    icon->move(280, 10);
    auto* row = new VDKitMenuRow(
        GlyphName::power, text("Quit"), text("⌘Q", VDType::small), [&] { ++rows; }, &window.widget);
    row->move(0, 60);
    ASSERT_TRUE(window.show());
    EXPECT_EQ(icon->size(), QSize(24, 24));

    // Hover follows the pointer: moving onto the row clears the icon's hover.
    QTest::mouseMove(icon, QPoint(12, 12));
    EXPECT_TRUE(icon->hover());
    QTest::mouseMove(row, QPoint(100, 14));
    EXPECT_FALSE(icon->hover());
    EXPECT_TRUE(row->hover());
    // A hovered row paints the chip colour over its background; it is sampled at (150, 2) on a
    // white render at scale 2.
    const QColor chip = over(VD::chip.resolve(AppearanceName::light), Qt::white);
    EXPECT_TRUE(near(at(render(*row, 2, Qt::white), {150, 2}), chip, 2));

    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(100, 14));
    EXPECT_EQ(rows, 1);
    // A click both runs the row's handler once and clears its hover.
    EXPECT_FALSE(row->hover());
    QTest::mouseClick(icon, Qt::LeftButton, {}, QPoint(12, 12));
    EXPECT_EQ(icons, 1);

    // Both widgets expose the Button role, and their press actions run the same handlers, which
    // brings each count to 2.
    for (QWidget* widget : {static_cast<QWidget*>(icon), static_cast<QWidget*>(row)}) {
        QAccessibleInterface* access = QAccessible::queryAccessibleInterface(widget);
        EXPECT_EQ(access->role(), QAccessible::Button);
        access->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    }
    EXPECT_EQ(icons, 2);
    EXPECT_EQ(rows, 2);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(icon)->text(QAccessible::Name), "Settings");
    EXPECT_EQ(QAccessible::queryAccessibleInterface(row)->text(QAccessible::Name), "Quit");
}

TEST(KitHeader, LabelEndsAt276OrLeftOfTheFirstChildView) {
    VDKitPanelHeader header(VDKitApp::from(VDApp::tonwell), text("3 devices", VDType::mono), text("Tonwell"));
    header.resize(300, 32);
    // With no child views the label ends at 276.
    EXPECT_EQ(header.labelRight(), 276);
    auto* button = new VDKitIconButton(GlyphName::gear, "Settings", {}, &header);
    button->move(268, 4);
    // A 24-wide icon button at x 268 pulls the label's end 24 + 8 = 32 points in, to 244.
    EXPECT_EQ(header.labelRight(), 276 - (24 + 8));
}

TEST(KitViews, RedrawWhenTheAppearanceChanges) {
    QWidget window;
    window.resize(100, 40);
    auto* toggle = new VDKitSwitch(true, VDKitApp::from(VDApp::tonwell), "x", {}, &window);
    PaintCounter counter;
    toggle->installEventFilter(&counter);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Drains the paints of the first exposure so that `before` is a settled count.
    QCoreApplication::processEvents();
    const int before = counter.paints;
    {
        // Switches the shared appearance to the opposite of the current one; the switch must then
        // repaint at least once.
        SharedSettings shared(Appearance::shared().dark() ? AppearanceName::light : AppearanceName::dark);
        QCoreApplication::processEvents();
        EXPECT_GT(counter.paints, before);
    }
}

TEST(KitStatusPanel, ShowsFreshViewsAtEachOpeningSizedToThemUnderTheButton) {
    sim::VirtualClock clock;
    // Starting the clock at 10 keeps the first opening clear of the 0.25 s reopen window checked
    // below.
    clock.advance(10);
    VDKitStatusPanel panel(clock);
    // A button rect at x 400, 24 wide and 22 high: its centre x is 412 and its bottom is 22, so
    // the panel's top comes to 22 + 6 = 28.
    VDFixedStatusButton button(QRect(400, 0, 24, 22));
    int builds = 0, opens = 0, closes = 0;
    QPointer<QWidget> firstHeader;
    panel.onOpen = [&] { ++opens; };
    panel.onClose = [&] { ++closes; };
    // Runs at each opening, after onOpen. The panel takes ownership of the returned views.
    panel.build = [&] {
        ++builds;
        // The owner's opening work has run before the views are built.
        EXPECT_EQ(opens, builds);
        auto* header = new VDKitPanelHeader(VDKitApp::from(VDApp::tonwell), std::nullopt, text("Tonwell"));
        header->resize(300, 32);
        // Only the first header is tracked; the QPointer going null later proves that a rebuild
        // deleted it.
        if (builds == 1)
            firstHeader = header;
        VDKitStatusPanel::Views views;
        views.emplace_back(header);
        views.emplace_back(new VDKitSeparator);
        views.emplace_back(new VDKitMenuRow(std::nullopt, text("Quit"), std::nullopt, {}));
        return views;
    };
    panel.open(&button);
    ASSERT_TRUE(panel.isShown());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.window()));
    EXPECT_EQ(builds, 1);
    // 8 + 32 + 11 + 28 + 8, centred under the button, its top 6 below it.
    EXPECT_EQ(panel.window()->geometry(), QRect(412 - 150, 28, 300, 87));
    const auto views = panel.content()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_EQ(views.size(), 3);
    // The header spans the full width at y 8. The separator and the row are inset 8 on each side
    // (300 − 16 = 284) and stacked at 40 and 51.
    EXPECT_EQ(views[0]->geometry(), QRect(0, 8, 300, 32));
    EXPECT_EQ(views[1]->geometry(), QRect(8, 40, 284, 11));
    EXPECT_EQ(views[2]->geometry(), QRect(8, 51, 284, 28));

    // Escape on the panel window closes the panel and runs onClose once.
    QTest::keyClick(panel.window(), Qt::Key_Escape);
    EXPECT_FALSE(panel.isShown());
    EXPECT_EQ(closes, 1);
    // Within 0.25 s of the close an opening is swallowed; after it the views are built again.
    panel.open(&button);
    EXPECT_FALSE(panel.isShown());
    clock.advance(0.3);
    panel.open(&button);
    EXPECT_TRUE(panel.isShown());
    EXPECT_EQ(builds, 2);
    // Reopening built fresh views and deleted the first ones.
    EXPECT_TRUE(firstHeader.isNull());
    panel.close();
    // A second close on a closed panel does not run onClose again, so `closes` stays at 2.
    panel.close();
    EXPECT_EQ(closes, 2);
}

// The panel owns what `build` gives it: a view its maker deleted in the meantime is not deleted again at
// the next opening, and the views go with the panel.
TEST(KitStatusPanel, AViewDeletedBeforeTheNextOpeningIsNotDeletedAgain) {
    sim::VirtualClock clock;
    clock.advance(10);
    VDFixedStatusButton button(QRect(400, 0, 24, 22));
    QPointer<QWidget> kept;
    {
        VDKitStatusPanel panel(clock);
        QPointer<QWidget> first;
        int builds = 0;
        panel.build = [&] {
            VDKitStatusPanel::Views views;
            views.emplace_back(new VDKitSeparator);
            // A null entry contributes no child: after reopening, the content holds only the
            // separator.
            views.emplace_back(nullptr);
            (++builds == 1 ? first : kept) = views.front().get();
            return views;
        };
        panel.open(&button);
        ASSERT_TRUE(panel.isShown());
        // The view is deleted while the panel still lists it; the next opening must not delete it
        // a second time.
        delete first.data();
        panel.close();
        clock.advance(0.3);
        panel.open(&button);
        ASSERT_TRUE(panel.isShown());
        EXPECT_EQ(panel.content()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly),
                  QList<QWidget*>{kept.data()});
    }
    // Leaving the scope destroyed the panel, and its views with it.
    EXPECT_TRUE(kept.isNull());
}

// A title is shown as it is: '&' is no mnemonic marker and a tab starts no shortcut column. What a screen
// reader reads of the menu is what the user sees.
TEST(MenuItem, ShowsItsTitleAsItIs) {
    QMenu menu;
    // A bare ampersand, a doubled one, a tab and a lone '&'.
    const QStringList titles = {"B&O Beoplay", "Tom & Jerry's && Co", "Left\tRight", "&"};
    for (const QString& title : titles)
        menu.addAction(new VDMenuItem(title, QIcon(), {}, &menu));
    QAccessibleInterface* access = QAccessible::queryAccessibleInterface(&menu);
    ASSERT_NE(access, nullptr);
    ASSERT_EQ(access->childCount(), titles.size());
    for (int i = 0; i < titles.size(); ++i) {
        auto* item = static_cast<VDMenuItem*>(menu.actions()[i]);
        QString shown = titles[i];
        // The visible text shows a tab as a space.
        shown.replace(QLatin1Char('\t'), QLatin1Char(' '));
        // For each title, the stored text must render back to the title, carry no mnemonic and
        // give the same accessible name.
        EXPECT_EQ(plainMenuText(item->text()), shown) << titles[i].toStdString();
        EXPECT_TRUE(QKeySequence::mnemonic(item->text()).isEmpty()) << titles[i].toStdString();
        EXPECT_EQ(access->child(i)->text(QAccessible::Name), shown) << titles[i].toStdString();
    }
}

} // namespace
} // namespace tw
