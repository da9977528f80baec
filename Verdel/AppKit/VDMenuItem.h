#pragma once

#include <QAction>
#include <QIcon>
#include <functional>

class QMenu;

namespace tw {

// A menu item that runs a closure when chosen. It has no key equivalent, starts unchecked and enabled,
// and holds its handler for its whole life. Its title is shown as it is, '&' included.
class VDMenuItem : public QAction {
    Q_OBJECT
public:
    VDMenuItem(const QString& title, const QIcon& image, std::function<void()> handler,
               QObject* parent = nullptr);

    const std::function<void()>& handler() const { return handler_; }

private:
    void run();

    std::function<void()> handler_;
};

// A menu item's text for a plain string: Qt reads '&' as a mnemonic marker and a tab as the start of the
// shortcut column, so the first is doubled and the second becomes a space.
QString menuText(const QString& plain);
// What a menu item with this text shows.
QString plainMenuText(const QString& text);

// Gives a menu the kit's colours in the appearance the program draws in, so that its template glyphs,
// which take that appearance's ink, stay readable on it. Submenus are windows of their own and need it too.
void applyMenuLook(QMenu& menu);

} // namespace tw
