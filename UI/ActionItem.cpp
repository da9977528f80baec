#include "UI/ActionItem.h"

#include "Verdel/Appearance.h"
#include "Verdel/GlyphName.h"
#include "Verdel/VDApp.h"
#include "Verdel/VDColor.h"

#include <QKeySequence>
#include <QMenu>
#include <QPalette>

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

void applyMenuLook(QMenu& menu) {
    const auto appearance = Appearance::shared().name();
    const VDApp app(VDApp::tonwell);
    QPalette palette = menu.palette();
    for (auto role : {QPalette::Window, QPalette::Base, QPalette::Button})
        palette.setColor(role, VD::surface.resolve(appearance));
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(role, VD::ink.resolve(appearance));
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, VD::inkMuted.resolve(appearance));
    // Disabled titles are etched with this colour; on the surface it leaves them flat.
    palette.setColor(QPalette::Disabled, QPalette::Light, VD::surface.resolve(appearance));
    palette.setColor(QPalette::Highlight, app.accent().resolve(appearance));
    palette.setColor(QPalette::HighlightedText, app.onAccent().resolve(appearance));
    menu.setPalette(palette);
}

} // namespace tw
