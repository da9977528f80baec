#pragma once

#include "Platform/StatusBar.h"

#include <QPointer>

class QMenu;

namespace tw {

// A Qt menu handed to a status item: the interface builds the QMenu, this shows it under the item and
// reports its closing. The menu is deleted once this is gone and the menu's own signals have returned.
class QMenuStatusMenu : public StatusMenu {
public:
    // Takes `menu`.
    explicit QMenuStatusMenu(QMenu* menu);
    ~QMenuStatusMenu() override;

    void popUp(const ScreenRect& under, std::function<void()> closed) override;

    QMenu* menu() const { return menu_; }

private:
    QPointer<QMenu> menu_;
    std::function<void()> closed_;
};

} // namespace tw
