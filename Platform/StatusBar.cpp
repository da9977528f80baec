/*
 * Keeps a status item's state and passes it on to the bar the item is attached to. Every setter
 * stores its value, then calls changed() so the bar can redraw. While bar_ is null the item only
 * stores values: clicks, action sends and position queries go nowhere.
 */
#include "Platform/StatusBar.h"

namespace tw {

void StatusItem::changed() {
    // bar_ is null once the bar has detached the item, so a removed item's changes redraw nothing.
    if (bar_)
        bar_->itemChanged(*this);
}

void StatusItem::setAutosaveName(std::string name) {
    autosaveName_ = std::move(name);
    changed();
}

void StatusItem::setVisible(bool visible) {
    visible_ = visible;
    changed();
}

void StatusItem::setImage(std::optional<StatusImage> image) {
    image_ = std::move(image);
    changed();
}

void StatusItem::setTitle(std::string title) {
    title_ = std::move(title);
    changed();
}

void StatusItem::setFont(StatusFont font) {
    font_ = font;
    changed();
}

void StatusItem::setImagePosition(StatusImagePosition position) {
    imagePosition_ = position;
    changed();
}

void StatusItem::setAppearsDisabled(bool disabled) {
    appearsDisabled_ = disabled;
    changed();
}

void StatusItem::setToolTip(std::string toolTip) {
    toolTip_ = std::move(toolTip);
    changed();
}

void StatusItem::setAccessibilityLabel(std::string label) {
    accessibilityLabel_ = std::move(label);
    changed();
}

void StatusItem::setHighlighted(bool highlighted) {
    highlighted_ = highlighted;
    changed();
}

void StatusItem::sendAction(const std::optional<StatusEvent>& event) {
    if (!bar_ || !action_)
        return;
    // The action may remove the item or replace itself: both stay alive until it returns.
    auto keep = weak_from_this().lock();
    auto action = action_;
    action(*this, event);
}

void StatusItem::performClick() {
    // Without a bar the click is dropped: no menu opens and no action runs.
    if (bar_)
        bar_->performClick(*this);
}

std::optional<ScreenRect> StatusItem::screenRect() const {
    // A removed item answers none without asking any bar.
    return bar_ ? bar_->screenRect(*this) : std::nullopt;
}

} // namespace tw
