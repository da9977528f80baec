/*
 * Checks that PaneStack spaces its rows and places a group caption closer to the group it heads,
 * and that GroupLabel's text reaches a screen reader.
 */
#include "SettingsApp/PaneScaffolding.h"
#include "Verdel/VDLabel.h"

#include <QAccessible>
#include <QLayout>
#include <gtest/gtest.h>

namespace tw::test {
namespace {

QWidget* box(int height) {
    auto* w = new QWidget;
    w->setFixedHeight(height);
    return w;
}

// geometry().bottom() is inclusive, so adding 1 gives the next free y. The caption starts a
// spacing below the first row and the group starts 4 less than that below the caption; the layouts
// are activated first so the positions are settled.
TEST(PaneStack, RowsTwelveApartAndACaptionFourCloserToItsGroup) {
    PaneStack stack;
    stack.setFixedWidth(400);
    auto* first = box(50);
    auto* caption = new GroupLabel("Microphone");
    auto* group = box(60);
    stack.add(first);
    stack.add(caption);
    stack.add(group);
    stack.adjustSize();
    stack.resize(400, stack.sizeHint().height());
    stack.show();
    stack.layout()->activate();
    caption->layout()->activate();

    EXPECT_EQ(first->y(), PaneStack::topPadding);
    EXPECT_EQ(caption->y(), first->geometry().bottom() + 1 + PaneStack::spacing);
    EXPECT_EQ(group->y(), caption->geometry().bottom() + 1 + PaneStack::spacing - 4);
    EXPECT_EQ(caption->label()->x(), GroupLabel::leadingPadding);
    EXPECT_EQ(caption->label()->y(), GroupLabel::topPadding);
}

TEST(GroupLabel, AScreenReaderReadsItsText) {
    GroupLabel caption("Calls");
    caption.show();
    auto* accessible = QAccessible::queryAccessibleInterface(caption.label());
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::StaticText);
    // The text is compared in upper case so the test holds whether or not the label changes its
    // case.
    EXPECT_EQ(accessible->text(QAccessible::Name).toUpper(), "CALLS");
}

} // namespace
} // namespace tw::test
