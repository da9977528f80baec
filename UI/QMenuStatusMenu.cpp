#include "UI/QMenuStatusMenu.h"

#include <QMenu>
#include <utility>

namespace tw {

QMenuStatusMenu::QMenuStatusMenu(QMenu* menu) : menu_(menu) {
    QObject::connect(menu, &QMenu::aboutToHide, menu, [this] {
        // Either callback may drop the last reference to this object: run copies.
        auto closed = std::exchange(closed_, nullptr);
        auto onClose = this->onClose;
        if (closed)
            closed();
        if (onClose)
            onClose();
    });
}

QMenuStatusMenu::~QMenuStatusMenu() {
    if (menu_) {
        // Gone before the menu: the menu must not call back into it.
        QObject::disconnect(menu_, &QMenu::aboutToHide, menu_, nullptr);
        // The owner may let go of it from inside the menu's own closing.
        if (menu_->isVisible())
            menu_->hide();
        menu_->deleteLater();
    }
}

void QMenuStatusMenu::popUp(const ScreenRect& under, std::function<void()> closed) {
    if (!menu_)
        return;
    closed_ = std::move(closed);
    menu_->popup(QPoint(under.x, under.bottom()));
}

} // namespace tw
