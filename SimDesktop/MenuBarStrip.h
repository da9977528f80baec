#pragma once

#include "Platform/Dispatch.h"
#include "Platform/StatusBar.h"
#include "SimDesktop/StatusItemPlaces.h"

#include <QImage>
#include <Qt>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace tw::sim {

// The simulated Mac's menu bar: a thin frameless window along the top of the primary screen that draws the
// status items right-aligned in their remembered order (image, title, dimmed and pressed looks) in the
// kit's colours for the appearance it is drawn in, and hears their clicks. It draws with the kit because
// the simulated system has no look of its own. The same under the offscreen platform.
class MenuBarStrip : public StatusBar {
public:
    // The strip's height, a square item's side, in points.
    static constexpr int thickness = 24;

    // `placesFile` keeps the items' order across launches; none keeps it for the strip's life only.
    explicit MenuBarStrip(std::optional<std::filesystem::path> placesFile = std::nullopt);
    ~MenuBarStrip() override;
    MenuBarStrip(const MenuBarStrip&) = delete;
    MenuBarStrip& operator=(const MenuBarStrip&) = delete;

    std::shared_ptr<StatusItem> statusItem(StatusItem::Length length) override;
    void removeStatusItem(const std::shared_ptr<StatusItem>& item) override;

    // The strip's window, shown from the start; each item's button is a child named after the item's
    // autosave name.
    QWidget* window() const;
    // Where the program keeps the order: "status-items.json" in the user's configuration folder for
    // Tonwell.
    static std::filesystem::path defaultPlacesFile();

    // For tests: what the bar holds and draws, and clicks as a user makes them.
    // The items in on-screen order, left to right, hidden ones included.
    std::vector<std::shared_ptr<StatusItem>> items() const;
    // The item with this autosave name, else with this button identifier; null when none.
    std::shared_ptr<StatusItem> item(const std::string& name) const;
    // Whether the item's menu is open.
    bool menuOpen(const StatusItem& item) const;
    // Whether the pressed look is drawn: highlighted, held down, or its menu open.
    bool drawsPressed(const StatusItem& item) const;
    // Presses and releases `button` with `modifiers` held in the middle of the named item, through the
    // button's own mouse events. False when there is no such item or it is not shown.
    bool click(const std::string& name, Qt::MouseButton button = Qt::LeftButton,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    // The strip as drawn now, `scale` pixels per point.
    QImage render(int scale = 2) const;

    // Called each time an item's button has drawn the item on screen (for measurements: see BenchProbe).
    std::function<void(const StatusItem&)> itemDrawn;

protected:
    void itemChanged(StatusItem& item) override;
    void performClick(StatusItem& item) override;
    std::optional<ScreenRect> screenRect(const StatusItem& item) const override;

private:
    class Window;
    class Button;
    struct Entry;

    Entry* entryOf(const StatusItem& item) const;
    void openMenu(Entry& entry);
    void layout();

    LifetimeToken lifetime_; // first, so that it goes last
    StatusItemPlaces places_;
    std::unique_ptr<Window> window_;
    std::vector<std::unique_ptr<Entry>> entries_; // in creation order
};

} // namespace tw::sim
