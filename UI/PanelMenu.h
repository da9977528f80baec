#pragma once

class QMenu;

namespace tw {

// The menus the status panel opens from its buttons: built fresh for one opening, shown at the mouse,
// and deleted when they close.
namespace PanelMenu {

QMenu* make();
// Shows `menu` at the pointer's current place.
void popUpAtMouse(QMenu* menu);

} // namespace PanelMenu

} // namespace tw
