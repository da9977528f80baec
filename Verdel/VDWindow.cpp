#include "Verdel/VDWindow.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QWidget>

namespace tw {

VDSizeReport::VDSizeReport(QWidget* view, std::function<void(QSize)> onSize)
    : QObject(view), view_(view), onSize_(std::move(onSize)) {
    view->installEventFilter(this);
}

void VDSizeReport::check() {
    const QSize size = view_->size();
    if (size == last_)
        return;
    last_ = size;
    if (onSize_)
        onSize_(size);
}

bool VDSizeReport::eventFilter(QObject* watched, QEvent* event) {
    if (watched == view_ && event->type() == QEvent::Resize)
        check();
    return QObject::eventFilter(watched, event);
}

VDSizeReport* vdReportSize(QWidget* view, std::function<void(QSize)> onSize) {
    return new VDSizeReport(view, std::move(onSize));
}

namespace {

// Keeps the hosted view over the window's whole content area. No layout: a layout would hand the view's
// minimum and preferred sizes to the window.
class HostingView : public QObject {
public:
    HostingView(QWidget* view, QWidget* window) : QObject(window), view_(view), window_(window) {
        setObjectName(QStringLiteral("vdHostingView"));
        window->installEventFilter(this);
        fit();
    }

    QWidget* view() const { return view_; }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == window_ && event->type() == QEvent::Resize)
            fit();
        return QObject::eventFilter(watched, event);
    }

private:
    void fit() {
        if (view_)
            view_->setGeometry(window_->contentsRect());
    }

    QPointer<QWidget> view_;
    QWidget* window_;
};

} // namespace

namespace VDWindow {

void host(QWidget* view, QWidget* window) {
    if (auto* previous = dynamic_cast<HostingView*>(
            window->findChild<QObject*>(QStringLiteral("vdHostingView"), Qt::FindDirectChildrenOnly))) {
        if (QWidget* old = previous->view(); old && old != view)
            delete old;
        delete previous;
    }
    // Reparenting walks the whole tree the view holds; a view built inside its window skips it.
    if (view->parentWidget() != window)
        view->setParent(window);
    new HostingView(view, window);
    view->show();
}

bool stacksWindows() {
    const QString platform = QGuiApplication::platformName();
    return platform != "offscreen" && platform != "minimal";
}

Qt::WindowFlags toolWindowType() {
    return stacksWindows() ? Qt::Tool : Qt::Window;
}

void raise(QWidget* window) {
    if (stacksWindows())
        window->raise();
}

void setOpacity(QWidget* window, qreal opacity) {
    // The platforms that cannot stack windows cannot blend them either.
    if (stacksWindows())
        window->setWindowOpacity(opacity);
}

} // namespace VDWindow

} // namespace tw
