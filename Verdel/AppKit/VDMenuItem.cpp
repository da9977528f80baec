#include "Verdel/AppKit/VDMenuItem.h"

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
        if (text[i] == QLatin1Char('&') && i + 1 < text.size())
            ++i; // "&&" shows one '&'; '&' before any other character only marks the mnemonic
        plain += text[i];
    }
    return plain;
}

} // namespace tw
