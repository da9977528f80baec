#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tw {

// A rectangle on the desktop in points: origin at the top left of the primary screen, y growing downward.
struct ScreenRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    int bottom() const { return y + height; }
    bool operator==(const ScreenRect&) const = default;
};

// A status item's picture, as a value the desktop side draws with the kit: one of the kit's line glyphs
// or an app identity's mark, square.
struct StatusImage {
    enum class Kind { glyph, mark };
    Kind kind = Kind::glyph;
    std::string name;     // a glyph's raw value ("buds") or an identity's ("tonwell")
    double size = 18;     // points
    double lineWidth = 2; // glyph units of the 24-unit box; glyphs only
    // A template takes the menu bar's ink for the appearance and the dimmed look; otherwise black.
    bool isTemplate = true;
    std::string accessibilityDescription;

    static StatusImage glyph(std::string name, double size, double lineWidth, bool isTemplate = true) {
        return {Kind::glyph, std::move(name), size, lineWidth, isTemplate, {}};
    }
    static StatusImage mark(std::string app, double size, bool isTemplate = true) {
        return {Kind::mark, std::move(app), size, 0, isTemplate, {}};
    }
    bool operator==(const StatusImage&) const = default;
};

// The font of an item's title: the system font at a size in points.
struct StatusFont {
    enum class Weight { regular, medium, semibold, bold };
    double pointSize = 14; // the menu bar's own size
    Weight weight = Weight::regular;
    // Every digit as wide as the widest, so a changing number does not make the item jitter.
    bool monospacedDigits = false;
    bool operator==(const StatusFont&) const = default;
};

enum class StatusImagePosition { imageLeading, imageTrailing };

// The mouse events an item acts on; an item's action mask is a set of them.
enum class StatusEventType : unsigned {
    leftMouseDown = 1,
    leftMouseUp = 2,
    rightMouseDown = 4,
    rightMouseUp = 8
};
using StatusEventMask = unsigned;
constexpr StatusEventMask operator|(StatusEventType a, StatusEventType b) {
    return static_cast<unsigned>(a) | static_cast<unsigned>(b);
}
constexpr bool contains(StatusEventMask mask, StatusEventType type) {
    return mask & static_cast<unsigned>(type);
}

// The event that sent an item's action: its type and the modifier keys held, as Carbon bits (command 0x100,
// shift 0x200, option 0x800, control 0x1000), the same bits saved shortcuts use.
struct StatusEvent {
    StatusEventType type = StatusEventType::leftMouseUp;
    std::uint32_t modifierFlags = 0;
    bool isRight() const {
        return type == StatusEventType::rightMouseDown || type == StatusEventType::rightMouseUp;
    }
    bool operator==(const StatusEvent&) const = default;
};

// A menu as a status item carries it. The interface side builds the menu (with its own toolkit) and hands
// it over behind this seam; the status bar only pops it up under the item and learns when it closed. Kept
// this small so that the platform side needs no knowledge of menu items.
class StatusMenu {
public:
    virtual ~StatusMenu() = default;
    // The owner's "did close": runs each time the menu closes, whether an entry was chosen or not, before
    // the chosen entry's own action.
    std::function<void()> onClose;
    // Shows the menu with its top left at the bottom left of `under` and returns at once. When the menu
    // closes it calls `closed` (the status bar's own bookkeeping), then `onClose`.
    virtual void popUp(const ScreenRect& under, std::function<void()> closed) = 0;
};

class StatusBar;

// One item of the menu bar and its button. The item keeps its state here; the status bar that made it
// draws it, hears its clicks and knows where it is. Once removed from its bar the item keeps its state, is
// drawn nowhere and sends nothing.
class StatusItem : public std::enable_shared_from_this<StatusItem> {
public:
    enum class Length { variable, square };
    // The item and the event that sent the action; no event when the click came from `performClick`.
    using Action = std::function<void(StatusItem& sender, const std::optional<StatusEvent>& event)>;

    explicit StatusItem(Length length) : length_(length) {}
    StatusItem(const StatusItem&) = delete;
    StatusItem& operator=(const StatusItem&) = delete;

    Length length() const { return length_; }

    // The bar remembers an item's place under this name across launches; an item made again under the same
    // name returns to that place.
    const std::string& autosaveName() const { return autosaveName_; }
    void setAutosaveName(std::string name);
    // A hidden item takes no room and keeps its place.
    bool isVisible() const { return visible_; }
    void setVisible(bool visible);

    // The button.
    const std::string& identifier() const { return identifier_; }
    void setIdentifier(std::string identifier) { identifier_ = std::move(identifier); }
    const std::optional<StatusImage>& image() const { return image_; }
    void setImage(std::optional<StatusImage> image);
    // Always shown as plain text.
    const std::string& title() const { return title_; }
    void setTitle(std::string title);
    const StatusFont& font() const { return font_; }
    void setFont(StatusFont font);
    StatusImagePosition imagePosition() const { return imagePosition_; }
    void setImagePosition(StatusImagePosition position);
    // The dimmed look; the button still takes clicks.
    bool appearsDisabled() const { return appearsDisabled_; }
    void setAppearsDisabled(bool disabled);
    // Plain text.
    const std::string& toolTip() const { return toolTip_; }
    void setToolTip(std::string toolTip);
    const std::string& accessibilityLabel() const { return accessibilityLabel_; }
    void setAccessibilityLabel(std::string label);
    // The pressed look, as set by the owner (a panel open under the item). The bar also draws it while the
    // mouse is held on the button and while the item's menu is open.
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool highlighted);

    // Which events send the action; left-mouse-up unless set.
    StatusEventMask sendActionOn() const { return sendActionOn_; }
    void setSendActionOn(StatusEventMask mask) { sendActionOn_ = mask; }
    void setAction(Action action) { action_ = std::move(action); }
    // Runs the action now, unless the item was removed (the bar calls this for a click; the action may
    // remove the item).
    void sendAction(const std::optional<StatusEvent>& event);

    // While the item carries a menu, a press on it (either button) or `performClick` opens the menu under
    // the item instead of sending the action.
    const std::shared_ptr<StatusMenu>& menu() const { return menu_; }
    void setMenu(std::shared_ptr<StatusMenu> menu) { menu_ = std::move(menu); }
    // Acts as a click without an event: opens the menu if there is one, else sends the action.
    void performClick();

    // Where the button is; none while hidden or removed.
    std::optional<ScreenRect> screenRect() const;

private:
    friend class StatusBar;
    void changed();

    const Length length_;
    StatusBar* bar_ = nullptr;
    std::string autosaveName_;
    bool visible_ = true;
    std::string identifier_;
    std::optional<StatusImage> image_;
    std::string title_;
    StatusFont font_;
    StatusImagePosition imagePosition_ = StatusImagePosition::imageLeading;
    bool appearsDisabled_ = false;
    std::string toolTip_;
    std::string accessibilityLabel_;
    bool highlighted_ = false;
    StatusEventMask sendActionOn_ = static_cast<StatusEventMask>(StatusEventType::leftMouseUp);
    Action action_;
    std::shared_ptr<StatusMenu> menu_;
};

// The system's menu bar, which holds the status items of every program.
class StatusBar {
public:
    virtual ~StatusBar() = default;

    // A new item, placed at its remembered place once it has an autosave name, else left of the others.
    // The bar keeps it until it is removed.
    virtual std::shared_ptr<StatusItem> statusItem(StatusItem::Length length) = 0;
    virtual void removeStatusItem(const std::shared_ptr<StatusItem>& item) = 0;

protected:
    // For implementations: tie an item to this bar, or untie it.
    void attach(StatusItem& item) { item.bar_ = this; }
    static void detach(StatusItem& item) { item.bar_ = nullptr; }

    // An item's state changed; redraw it.
    virtual void itemChanged(StatusItem& item) = 0;
    // `performClick` on an item: open its menu or send its action.
    virtual void performClick(StatusItem& item) = 0;
    virtual std::optional<ScreenRect> screenRect(const StatusItem& item) const = 0;

    friend class StatusItem;
};

} // namespace tw
