#pragma once

#include "UI/ActionItem.h"
#include "tests/support/AgentRig.h"

#include <QAction>
#include <QMenu>
#include <QTextDocumentFragment>
#include <ostream>
#include <string>
#include <vector>

namespace tw {

inline void PrintTo(const DeviceSetting& d, std::ostream* out) {
    *out << "{" << d.address << ", " << d.name << ", " << d.icon << ", show " << d.showInMenuBar << ", pin "
         << d.pinInput << ", wake " << d.connectOnWake << ", sleep " << d.disconnectOnSleep << ", only "
         << d.connectOnly << ", hotkey " << (d.hotkey ? std::to_string(d.hotkey->keyCode) : "none") << "}";
}

} // namespace tw

namespace tw::test {

// What a menu shows, one line per item: "---" for a separator, "Title >" for a submenu's parent, else the
// title with "✓ " (on) or "– " (mixed) before it and " (disabled)" after it.
inline std::string describe(const QAction& action) {
    if (action.isSeparator())
        return "---";
    std::string line = plainMenuText(action.text()).toStdString();
    if (action.menu())
        return line + " >";
    Qt::CheckState state = action.isChecked() ? Qt::Checked : Qt::Unchecked;
    if (auto* item = qobject_cast<const ActionItem*>(&action))
        state = item->state();
    if (state == Qt::Checked)
        line = "✓ " + line;
    else if (state == Qt::PartiallyChecked)
        line = "– " + line;
    if (!action.isEnabled())
        line += " (disabled)";
    return line;
}

inline std::vector<std::string> lines(const QMenu& menu) {
    std::vector<std::string> out;
    for (const auto* action : menu.actions())
        out.push_back(describe(*action));
    return out;
}

// The item whose shown title is `title` (a submenu's parent too); null when there is none.
inline QAction* item(const QMenu& menu, const std::string& title) {
    for (auto* action : menu.actions())
        if (plainMenuText(action->text()).toStdString() == title)
            return action;
    return nullptr;
}

// The submenu under the parent item whose shown title starts with `prefix`.
inline QMenu* submenu(const QMenu& menu, const std::string& prefix) {
    for (auto* action : menu.actions())
        if (action->menu() && plainMenuText(action->text()).toStdString().starts_with(prefix))
            return action->menu();
    return nullptr;
}

// What a tool tip shows.
inline std::string shownToolTip(const QAction& action) {
    return QTextDocumentFragment::fromHtml(action.toolTip()).toPlainText().toStdString();
}

} // namespace tw::test
