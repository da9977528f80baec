#pragma once

#include "Verdel/AppKit/VDMenuItem.h"
#include "Verdel/KitText.h" // plainToolTip, for the menus

#include <QString>
#include <functional>

class QMenu;

namespace tw {

// The menu item every agent menu is built from, fresh at each opening: it runs its handler when chosen and
// shows a state, off, on or mixed. Qt menus know no mixed state, so a mixed item is not checkable and shows
// a dash mark in the check column instead.
class ActionItem : public VDMenuItem {
    Q_OBJECT
public:
    // `title` is shown as it is ('&' included); `key` is the key that, with ⌘, chooses the item (empty:
    // none).
    ActionItem(const QString& title, Qt::CheckState state, bool enabled, const QString& key,
               std::function<void()> handler, QObject* parent = nullptr);

    const QString& title() const { return title_; }
    Qt::CheckState state() const { return state_; }

private:
    QString title_;
    Qt::CheckState state_;
};

} // namespace tw
