/*
 * Presents a shared status item as the kit's status button by converting the item's screen
 * rectangle and finding the screen under it.
 */
#include "UI/StatusItemButton.h"

#include <QGuiApplication>
#include <QScreen>

namespace tw {

StatusItemButton::StatusItemButton(std::shared_ptr<StatusItem> item, QObject* parent)
    : VDStatusButton(parent), item_(std::move(item)) {}

std::optional<QRect> StatusItemButton::screenRect() const {
    const auto rect = item_->screenRect();
    if (!rect)
        return std::nullopt;
    return QRect(rect->x, rect->y, rect->width, rect->height);
}

QScreen* StatusItemButton::screen() const {
    const auto rect = screenRect();
    // No rectangle means no screen.
    return rect ? QGuiApplication::screenAt(rect->center()) : nullptr;
}

} // namespace tw
