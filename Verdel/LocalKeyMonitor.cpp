/*
 * Filters every event the application delivers while installed: it claims shortcut overrides and
 * passes key presses to the handler. install and remove add or drop the filter on the application
 * object, and installed_ makes calling either one twice harmless.
 */
#include "Verdel/LocalKeyMonitor.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <utility>

namespace tw {

LocalKeyMonitor::LocalKeyMonitor(std::function<bool(const QKeyEvent&)> handler,
                                 std::function<bool(const QKeyEvent&)> claims)
    : handler_(std::move(handler)), claims_(std::move(claims)) {}

LocalKeyMonitor::~LocalKeyMonitor() {
    remove();
}

void LocalKeyMonitor::install() {
    if (!installed_)
        QCoreApplication::instance()->installEventFilter(this);
    installed_ = true;
}

void LocalKeyMonitor::remove() {
    if (installed_)
        QCoreApplication::instance()->removeEventFilter(this);
    installed_ = false;
}

bool LocalKeyMonitor::eventFilter(QObject*, QEvent* event) {
    // Events that come in after remove are ignored, so nothing reaches the handler once it is
    // removed.
    if (!installed_)
        return false;
    if (event->type() == QEvent::ShortcutOverride) {
        if (claims_ && !claims_(static_cast<const QKeyEvent&>(*event)))
            return false;
        // Claimed, so that the key press comes through as a key press.
        event->accept();
        // Returning true keeps the override from reaching the shortcuts, and the accepted override
        // makes Qt deliver the key as a plain KeyPress.
        return true;
    }
    if (event->type() != QEvent::KeyPress)
        return false;
    return handler_(static_cast<const QKeyEvent&>(*event));
}

} // namespace tw
