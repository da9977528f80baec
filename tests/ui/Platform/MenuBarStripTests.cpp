#include "Shared/HotkeyCombo.h"
#include "SimDesktop/MenuBarStrip.h"
#include "tests/support/TempDir.h"
#include "tests/ui/Platform/StripPicture.h"

#include <QCoreApplication>
#include <QImage>
#include <QWidget>
#include <fstream>
#include <gtest/gtest.h>

namespace tw::sim {
namespace {

using Length = StatusItem::Length;

// A menu that records where it was popped up and closes when the test says.
class FakeMenu : public StatusMenu {
public:
    std::vector<ScreenRect> shownUnder;
    void popUp(const ScreenRect& under, std::function<void()> closed) override {
        shownUnder.push_back(under);
        closed_ = std::move(closed);
    }
    void close() {
        if (auto closed = std::exchange(closed_, nullptr))
            closed();
        if (onClose)
            onClose();
    }

private:
    std::function<void()> closed_;
};

std::shared_ptr<StatusItem> named(MenuBarStrip& strip, const std::string& name,
                                  Length length = Length::variable) {
    auto item = strip.statusItem(length);
    item->setAutosaveName(name);
    item->setImage(StatusImage::glyph("head", 18, 2));
    return item;
}

std::vector<std::string> order(const MenuBarStrip& strip) {
    std::vector<std::string> names;
    for (const auto& item : strip.items())
        names.push_back(item->autosaveName());
    return names;
}

// Along the top of the primary screen, items right-aligned and next to each other, the newest leftmost;
// a hidden item takes no room and keeps its place; a square item is as wide as the strip is high.
TEST(MenuBarStrip, ItemsStandRightAlignedInOrderAndKnowTheirRectangles) {
    MenuBarStrip strip;
    const QRect window = strip.window()->geometry();
    EXPECT_EQ(window.top(), 0);
    EXPECT_EQ(window.height(), MenuBarStrip::thickness);

    auto main = named(strip, "main", Length::square);
    auto first = named(strip, "first");
    auto second = named(strip, "second");
    second->setTitle(" 80%");
    EXPECT_EQ(order(strip), (std::vector<std::string>{"second", "first", "main"}));

    const auto m = *main->screenRect(), f = *first->screenRect(), s = *second->screenRect();
    EXPECT_EQ(m.width, MenuBarStrip::thickness);
    EXPECT_EQ(m.height, MenuBarStrip::thickness);
    EXPECT_EQ(m.y, 0);
    EXPECT_LT(m.x + m.width, window.right() + 1);
    EXPECT_GT(m.x + m.width, window.right() - 20);
    EXPECT_EQ(f.x + f.width, m.x);
    EXPECT_EQ(s.x + s.width, f.x);
    EXPECT_GT(s.width, f.width); // the title takes room

    first->setVisible(false);
    EXPECT_FALSE(first->screenRect());
    EXPECT_EQ(second->screenRect()->x + second->screenRect()->width, m.x);
    first->setVisible(true);
    EXPECT_EQ(*first->screenRect(), f);
}

// A named item made again returns to its place, in the same run and, through the file, in the next; an
// unnamed item has no remembered place.
TEST(MenuBarStrip, NamedItemsKeepTheirPlaceAcrossRemovalAndLaunches) {
    test::TempDir dir;
    const auto file = dir.path() / "tonwell" / "status-items.json";
    {
        MenuBarStrip strip(file);
        auto a = named(strip, "a");
        auto b = named(strip, "b");
        auto c = named(strip, "c");
        strip.removeStatusItem(b);
        EXPECT_FALSE(b->screenRect());
        EXPECT_EQ(order(strip), (std::vector<std::string>{"c", "a"}));
        b = named(strip, "b");
        EXPECT_EQ(order(strip), (std::vector<std::string>{"c", "b", "a"}));
    }
    MenuBarStrip next(file);
    auto c = named(next, "c");
    auto unnamed = next.statusItem(Length::variable);
    auto a = named(next, "a");
    EXPECT_EQ(order(next), (std::vector<std::string>{"", "c", "a"}));
}

// A places file that is not a list of names, or is too large, is ignored; the bar still works.
TEST(MenuBarStrip, UnreadablePlacesFileStartsAfresh) {
    for (const std::string& content :
         {std::string("{not json"), std::string("{\"a\":1}"),
          "[\"b\"," + std::string(StatusItemPlaces::maxFileSize, ' ') + "\"a\"]"}) {
        test::TempDir dir;
        const auto file = dir.path() / "places.json";
        std::ofstream(file) << content;
        MenuBarStrip strip(file);
        auto a = named(strip, "a");
        auto b = named(strip, "b");
        EXPECT_EQ(order(strip), (std::vector<std::string>{"b", "a"})) << content.substr(0, 10);
    }
}

// Which clicks send the action, by the item's mask, the button and the modifiers held (Carbon bits
// through the one key mapping).
TEST(MenuBarStrip, ClicksSendTheActionOnTheChosenEventsWithCarbonModifiers) {
    using T = StatusEventType;
    struct Case {
        StatusEventMask mask;
        Qt::MouseButton button;
        Qt::KeyboardModifiers modifiers;
        std::optional<StatusEvent> sent; // none: no action
    } cases[] = {
        {static_cast<StatusEventMask>(T::leftMouseUp), Qt::LeftButton, Qt::NoModifier,
         StatusEvent{T::leftMouseUp, 0}},
        {static_cast<StatusEventMask>(T::leftMouseUp), Qt::RightButton, Qt::NoModifier, std::nullopt},
        {static_cast<StatusEventMask>(T::leftMouseUp), Qt::MiddleButton, Qt::NoModifier, std::nullopt},
        {T::leftMouseUp | T::rightMouseUp, Qt::RightButton, Qt::NoModifier, StatusEvent{T::rightMouseUp, 0}},
        {T::leftMouseUp | T::rightMouseUp, Qt::LeftButton, Qt::ControlModifier,
         StatusEvent{T::leftMouseUp, HotkeyCombo::controlKey}},
        {T::leftMouseUp | T::rightMouseUp, Qt::LeftButton, Qt::AltModifier,
         StatusEvent{T::leftMouseUp, HotkeyCombo::optionKey}},
        {T::leftMouseUp | T::rightMouseUp, Qt::LeftButton, Qt::MetaModifier | Qt::ShiftModifier,
         StatusEvent{T::leftMouseUp, HotkeyCombo::commandKey | HotkeyCombo::shiftKey}},
        {T::leftMouseDown | T::rightMouseDown, Qt::LeftButton, Qt::NoModifier,
         StatusEvent{T::leftMouseDown, 0}},
        {T::leftMouseDown | T::rightMouseDown, Qt::RightButton, Qt::NoModifier,
         StatusEvent{T::rightMouseDown, 0}},
    };
    for (const auto& c : cases) {
        MenuBarStrip strip;
        auto item = named(strip, "item");
        item->setSendActionOn(c.mask);
        std::vector<std::optional<StatusEvent>> sent;
        StatusItem* sender = nullptr;
        item->setAction([&](StatusItem& s, const std::optional<StatusEvent>& event) {
            sender = &s;
            sent.push_back(event);
            // Still held down while a press acts; a release has let go.
            const bool down = event && (event->type == T::leftMouseDown || event->type == T::rightMouseDown);
            EXPECT_EQ(strip.drawsPressed(s), down);
        });
        ASSERT_TRUE(strip.click("item", c.button, c.modifiers));
        if (c.sent) {
            ASSERT_EQ(sent.size(), 1u) << c.mask << " " << c.button;
            EXPECT_EQ(sent[0], c.sent) << c.mask << " " << c.button;
            EXPECT_EQ(sender, item.get());
        } else {
            EXPECT_TRUE(sent.empty()) << c.mask << " " << c.button;
        }
        EXPECT_FALSE(strip.drawsPressed(*item));
    }
}

// A click from the program sends the action with no event; a removed item sends nothing and is not
// clicked; an action that removes its own item ends the click quietly.
TEST(MenuBarStrip, PerformClickRemovalAndSelfRemovingActions) {
    MenuBarStrip strip;
    auto item = named(strip, "item");
    std::vector<std::optional<StatusEvent>> sent;
    item->setAction([&](StatusItem&, const std::optional<StatusEvent>& event) { sent.push_back(event); });
    item->performClick();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_FALSE(sent[0]);

    auto other = named(strip, "other");
    other->setAction([&](StatusItem&, const std::optional<StatusEvent>&) { strip.removeStatusItem(other); });
    other->setSendActionOn(static_cast<StatusEventMask>(StatusEventType::leftMouseDown));
    EXPECT_TRUE(strip.click("other"));
    EXPECT_FALSE(strip.item("other"));
    EXPECT_FALSE(strip.click("other"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    strip.removeStatusItem(item);
    item->performClick();
    EXPECT_EQ(sent.size(), 1u);
    EXPECT_FALSE(item->screenRect());
}

// An item carrying a menu opens it under its rectangle on a press of either button (and on
// performClick) instead of acting, looks pressed while it is open, and acts again once the owner takes
// the menu back.
TEST(MenuBarStrip, MenuOpensUnderTheItemAndClosesThroughItsCallbacks) {
    MenuBarStrip strip;
    auto item = named(strip, "item");
    int actions = 0;
    item->setAction([&](StatusItem&, const std::optional<StatusEvent>&) { ++actions; });
    auto menu = std::make_shared<FakeMenu>();
    menu->onClose = [&] { item->setMenu(nullptr); };
    item->setMenu(menu);

    for (auto button : {Qt::LeftButton, Qt::RightButton}) {
        item->setMenu(menu);
        ASSERT_TRUE(strip.click("item", button));
        EXPECT_EQ(actions, 0);
        EXPECT_TRUE(strip.menuOpen(*item));
        EXPECT_TRUE(strip.drawsPressed(*item));
        EXPECT_EQ(menu->shownUnder.back(), *item->screenRect());
        menu->close();
        EXPECT_FALSE(strip.menuOpen(*item));
        EXPECT_FALSE(strip.drawsPressed(*item));
    }
    item->setMenu(menu);
    item->performClick();
    EXPECT_EQ(menu->shownUnder.size(), 3u);
    menu->close();
    ASSERT_TRUE(strip.click("item"));
    EXPECT_EQ(actions, 1);
}

// The owner's highlight, tool tip and label reach the button; a tool tip with markup shows as written.
TEST(MenuBarStrip, ButtonCarriesHighlightToolTipAndAccessibility) {
    MenuBarStrip strip;
    auto item = named(strip, "item");
    auto* button = strip.window()->findChild<QWidget*>("item");
    ASSERT_TRUE(button);

    item->setHighlighted(true);
    EXPECT_TRUE(strip.drawsPressed(*item));
    item->setHighlighted(false);
    EXPECT_FALSE(strip.drawsPressed(*item));

    // The image's description stands in for a missing label.
    auto image = *item->image();
    image.accessibilityDescription = "Studio Buds";
    item->setImage(image);
    EXPECT_EQ(button->accessibleName(), "Studio Buds");
    item->setAccessibilityLabel("Studio Buds, Not connected");
    EXPECT_EQ(button->accessibleName(), "Studio Buds, Not connected");

    item->setToolTip("<b>Buds</b> & co: Connected");
    EXPECT_EQ(item->toolTip(), "<b>Buds</b> & co: Connected");
    EXPECT_TRUE(button->toolTip().contains("&lt;b&gt;Buds&lt;/b&gt; &amp; co: Connected"));
    EXPECT_FALSE(button->toolTip().contains("<b>"));
}

// The looks as drawn: a dimmed image is fainter than a normal one, and the pressed plate shows.
TEST(MenuBarStrip, DrawsDimmedAndPressedLooks) {
    MenuBarStrip strip;
    auto item = named(strip, "item");
    const auto r = *item->screenRect();
    const QPoint origin = strip.window()->geometry().topLeft();
    auto inkAt = [&](const QImage& image) {
        // Darkest pixel in the item: the ink of its image.
        int darkest = 255;
        for (int y = r.y - origin.y(); y < r.y - origin.y() + r.height; ++y)
            for (int x = r.x - origin.x(); x < r.x - origin.x() + r.width; ++x)
                darkest = std::min(darkest, qGray(image.pixel(x, y)));
        return darkest;
    };
    auto cornerAt = [&](const QImage& image) {
        return qGray(image.pixel(r.x - origin.x() + 3, r.height / 2));
    };
    const QImage normal = strip.render(1);
    item->setAppearsDisabled(true);
    const QImage dimmed = strip.render(1);
    item->setHighlighted(true);
    const QImage pressed = strip.render(1);
    EXPECT_LT(inkAt(normal), 60);
    EXPECT_GT(inkAt(dimmed), inkAt(normal) + 60);
    EXPECT_LT(cornerAt(pressed), cornerAt(dimmed) - 20);
}

// The right end of the strip in the light and the dark appearance: a plain image, a title with equal
// digits, a dimmed item, a pressed one and a square mark.
TEST(MenuBarStrip, Picture) {
    MenuBarStrip strip;
    named(strip, "plain");
    auto titled = named(strip, "titled");
    titled->setImage(StatusImage::glyph("buds", 18, 2));
    titled->setTitle(" 100%");
    titled->setFont({11, StatusFont::Weight::regular, true});
    auto dimmed = named(strip, "dimmed");
    dimmed->setImage(StatusImage::glyph("speaker", 18, 2));
    dimmed->setAppearsDisabled(true);
    auto pressed = named(strip, "pressed", Length::square);
    pressed->setImage(StatusImage::mark("tonwell", 16));
    pressed->setHighlighted(true);

    EXPECT_TRUE(test::saveStripPicture(strip, 220, "menu-bar-strip"));
}

} // namespace
} // namespace tw::sim
