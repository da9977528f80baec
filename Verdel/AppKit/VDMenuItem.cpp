/*
 * Builds kit menu items as QActions that run a stored closure, converts between plain strings and
 * Qt menu text, and colours a QMenu from the shared appearance. The constructor escapes its title
 * through menuText, so plainMenuText of the action's text gives the title back, except that tabs
 * come back as spaces. applyMenuLook reads the appearance once per call and does not follow later
 * changes, so a menu needs it again to take new colours.
 */
#include "Verdel/AppKit/VDMenuItem.h"

#include "Verdel/Appearance.h"
#include "Verdel/VDApp.h"
#include "Verdel/VDColor.h"

#include <QMenu>
#include <QPalette>

namespace tw {

VDMenuItem::VDMenuItem(const QString& title, const QIcon& image, std::function<void()> handler,
                       QObject* parent)
    : QAction(menuText(title), parent), handler_(std::move(handler)) {
    setShortcut(QKeySequence());
    setCheckable(false);
    setChecked(false);
    setEnabled(true);
    setIcon(image);
    connect(this, &QAction::triggered, this, &VDMenuItem::run);
}

void VDMenuItem::run() {
    if (handler_)
        handler_();
}

QString menuText(const QString& plain) {
    QString text = plain;
    text.replace(QLatin1Char('&'), QLatin1String("&&"));
    text.replace(QLatin1Char('\t'), QLatin1Char(' '));
    return text;
}

QString plainMenuText(const QString& text) {
    QString plain;
    plain.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Worked cases: "a&&b" skips the first '&' and keeps the second, giving "a&b"; "&File"
        // gives "File"; a lone '&' at the very end is kept, since no character follows it.
        if (text[i] == QLatin1Char('&') && i + 1 < text.size())
            ++i; // "&&" shows one '&'; '&' before any other character only marks the mnemonic
        plain += text[i];
    }
    return plain;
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
    // The selected item always takes the tonwell identity's accent, with its on-accent colour for
    // the text, whichever menu this is.
    palette.setColor(QPalette::Highlight, app.accent().resolve(appearance));
    palette.setColor(QPalette::HighlightedText, app.onAccent().resolve(appearance));
    menu.setPalette(palette);
}

} // namespace tw
