#include "Platform/Sim/VirtualClock.h"
#include "SimDesktop/MenuBarStrip.h"
#include "UI/QMenuStatusMenu.h"
#include "UI/StatusItemButton.h"

#include <QCoreApplication>
#include <QLabel>
#include <QMenu>
#include <gtest/gtest.h>

namespace tw {
namespace {

// The kit's status panel drops down under a status item and highlights it while open.
TEST(StatusItemButton, PanelOpensUnderTheItemAndHighlightsIt) {
    sim::MenuBarStrip strip;
    auto item = strip.statusItem(StatusItem::Length::square);
    item->setImage(StatusImage::mark("tonwell", 16));
    StatusItemButton button(item);
    const auto rect = *item->screenRect();
    EXPECT_EQ(button.screenRect(), QRect(rect.x, rect.y, rect.width, rect.height));
    EXPECT_TRUE(button.screen());

    sim::VirtualClock clock;
    auto* content = new QLabel("panel");
    content->setFixedSize(200, 120);
    VDStatusPanel panel(content, clock);
    panel.open(&button);
    ASSERT_TRUE(panel.isShown());
    EXPECT_TRUE(item->isHighlighted());
    EXPECT_TRUE(strip.drawsPressed(*item));
    EXPECT_EQ(panel.window()->geometry().top(), rect.bottom() + 6);
    panel.close();
    EXPECT_FALSE(item->isHighlighted());

    item->setVisible(false);
    EXPECT_FALSE(button.screenRect());
}

// A Qt menu handed to an item opens at the item's bottom left, reports its closing to the bar and then
// to its owner, and may be let go of from inside that report.
TEST(QMenuStatusMenu, PopsUpUnderTheItemAndReportsItsClose) {
    auto* qmenu = new QMenu;
    qmenu->addAction("Entry");
    QPointer<QMenu> alive = qmenu;
    auto menu = std::make_shared<QMenuStatusMenu>(qmenu);
    std::vector<std::string> calls;
    menu->onClose = [&] {
        calls.push_back("owner");
        menu.reset();
    };
    menu->popUp({500, 0, 30, 24}, [&] { calls.push_back("bar"); });
    EXPECT_TRUE(qmenu->isVisible());
    EXPECT_EQ(qmenu->pos(), QPoint(500, 24));
    qmenu->hide();
    EXPECT_EQ(calls, (std::vector<std::string>{"bar", "owner"}));
    EXPECT_FALSE(menu);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(alive);
}

} // namespace
} // namespace tw
