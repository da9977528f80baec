#include "UI/ActionItem.h"

#include "Verdel/GlyphName.h"

#include <QKeySequence>

namespace tw {

ActionItem::ActionItem(const QString& title, Qt::CheckState state, bool enabled, const QString& key,
                       std::function<void()> handler, QObject* parent)
    : VDMenuItem(title, QIcon(), std::move(handler), parent), title_(title), state_(state) {
    // ⌘ is Meta in the one key mapping.
    setShortcut(key.isEmpty() ? QKeySequence() : QKeySequence(QStringLiteral("Meta+") + key.toUpper()));
    // An unchecked checkable item would draw an empty box; an item that is off shows no mark at all.
    setCheckable(state == Qt::Checked);
    setChecked(state == Qt::Checked);
    if (state == Qt::PartiallyChecked)
        setIcon(GlyphName(GlyphName::minus).image(16, Qt::black, true, 2.0));
    setEnabled(enabled);
}

} // namespace tw
