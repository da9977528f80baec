#include "UI/PanelMenu.h"

#include "UI/ActionItem.h"

#include <QCursor>
#include <QMenu>

namespace tw::PanelMenu {

QMenu* make() {
    auto* menu = new QMenu;
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // A menu shows every item's tool tip, as the system's do.
    menu->setToolTipsVisible(true);
    applyMenuLook(*menu);
    return menu;
}

void popUpAtMouse(QMenu* menu) {
    menu->popup(QCursor::pos());
}

} // namespace tw::PanelMenu
