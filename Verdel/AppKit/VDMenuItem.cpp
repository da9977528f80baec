#include "Verdel/AppKit/VDMenuItem.h"

namespace tw {

VDMenuItem::VDMenuItem(const QString& title, const QIcon& image, std::function<void()> handler,
                       QObject* parent)
    : QAction(title, parent), handler_(std::move(handler)) {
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

} // namespace tw
