/*
 * Checks `ActionItem`, a menu action made from a title, a check state, an enabled flag, a key
 * letter, an action and an optional parent. The tests cover how each check state maps to Qt's
 * checkable, checked and icon flags. They check that titles are escaped so Qt shows them
 * literally. Pixels sampled from a rendered menu confirm that the mixed state is drawn in the
 * check column.
 */
#include "MenuRig.h"
#include "tests/ui/Verdel/KitRig.h"

#include <QDir>
#include <QMenu>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tw::test {
namespace {

TEST(ActionItem, KeepsItsTitleStateAndKey) {
    struct Case {
        Qt::CheckState state;
        bool checkable, checked, dash;
    };
    // Unchecked is not checkable. Checked is checkable and checked. PartiallyChecked is neither
    // and shows an icon instead. `trigger` runs the action exactly once in every state.
    for (const auto& c : {Case{Qt::Unchecked, false, false, false}, Case{Qt::Checked, true, true, false},
                          Case{Qt::PartiallyChecked, false, false, true}}) {
        int runs = 0;
        ActionItem item("Launch at Login", c.state, true, QString(), [&] { ++runs; });
        EXPECT_EQ(item.state(), c.state);
        EXPECT_EQ(item.isCheckable(), c.checkable) << c.state;
        EXPECT_EQ(item.isChecked(), c.checked) << c.state;
        EXPECT_EQ(!item.icon().isNull(), c.dash) << c.state;
        EXPECT_TRUE(item.shortcut().isEmpty());
        item.trigger();
        EXPECT_EQ(runs, 1);
    }
    // The third argument false gives a disabled item.
    ActionItem disabled("Pause Media Keys", Qt::Unchecked, false, QString(), {});
    EXPECT_FALSE(disabled.isEnabled());
    // The key letter "q" becomes a sequence with `Qt::META` and Q. An empty letter gives no
    // shortcut.
    ActionItem quit("Quit Tonwell", Qt::Unchecked, true, "q", {});
    EXPECT_EQ(quit.shortcut(), QKeySequence(Qt::META | Qt::Key_Q));
}

TEST(ActionItem, TitlesAreTextNotMnemonics) {
    struct Case {
        QString plain, text;
    };
    // Each '&' is doubled so Qt does not take it as a mnemonic marker: "A && B &" has three
    // ampersands and becomes six. A tab becomes a space, and markup stays as it is. `title()`
    // keeps the plain text, and `plainMenuText` undoes the doubling.
    for (const auto& c : {Case{"Tom & Jerry", "Tom && Jerry"}, Case{"A && B &", "A &&&& B &&"},
                          Case{"Left\tRight", "Left Right"}, Case{"<b>Bold</b>", "<b>Bold</b>"}}) {
        ActionItem item(c.plain, Qt::Unchecked, true, QString(), {});
        EXPECT_EQ(item.text(), c.text);
        EXPECT_EQ(item.title(), c.plain);
        EXPECT_EQ(plainMenuText(item.text()), QString(c.plain).replace('\t', ' '));
    }
}

// Qt draws no mixed state of its own: the check column must still show one, as it shows "on" and not "off".
TEST(ActionItem, MixedStateIsDrawnInTheCheckColumn) {
    // Uses the light appearance, which is also the one used to resolve the background colour
    // below.
    kitrig::SharedSettings light(AppearanceName::light);
    QMenu menu;
    applyMenuLook(menu);
    std::vector<ActionItem*> items;
    const std::pair<Qt::CheckState, QString> cases[] = {
        {Qt::Unchecked, "Off"}, {Qt::Checked, "On"}, {Qt::PartiallyChecked, "Mixed"}};
    for (const auto& [state, title] : cases) {
        // The items are parented to the menu, which owns them. The raw pointers are kept only to
        // look up each row's geometry.
        items.push_back(new ActionItem(title, state, true, QString(), {}, &menu));
        menu.addAction(items.back());
    }
    menu.adjustSize();
    const QImage image = kitrig::render(menu, 2);
    QDir().mkpath(TW_BINARY_DIR "/pictures");
    EXPECT_TRUE(image.save(TW_BINARY_DIR "/pictures/action-item-states.png"));
    const QColor ground = VD::surface.resolve(AppearanceName::light);
    // Counts the pixels in a strip 24 points wide at the row's left edge, inset by 2 at the top
    // and bottom, whose colour is not near the menu surface within a tolerance of 40. Each sample
    // is taken at a pixel centre.
    auto marked = [&](ActionItem* item) {
        // The check column: the item's leading part, before its title.
        const QRect row = menu.actionGeometry(item);
        int count = 0;
        for (int x = row.left() + 2; x < row.left() + 26; ++x)
            for (int y = row.top() + 2; y < row.bottom() - 1; ++y)
                count += !kitrig::near(kitrig::at(image, QPointF(x + 0.5, y + 0.5)), ground, 40);
        return count;
    };
    // An unchecked row must leave the column empty. Checked and mixed rows must each mark more
    // than four pixels.
    EXPECT_EQ(marked(items[0]), 0);
    EXPECT_GT(marked(items[1]), 4);
    EXPECT_GT(marked(items[2]), 4);
}

} // namespace
} // namespace tw::test
