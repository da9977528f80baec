#include "Verdel/VDStatusPanel.h"

#include "Platform/Dispatch.h"
#include "Verdel/KitAccessible.h"
#include "Verdel/VDWindow.h"

#include <QCloseEvent>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace tw {

namespace {

// At most this long after a close, an opening is the click that caused the close (the press on the
// button took the activation away from the panel) and is swallowed.
constexpr double reopenGuard = 0.25;
constexpr int defaultWidth = 300;
constexpr int defaultHeight = 200;
// Between the panel and the button, and between the panel and the visible area's sides.
constexpr int gap = 6;

} // namespace

VDFixedStatusButton::VDFixedStatusButton(std::optional<QRect> rect, QObject* parent)
    : VDStatusButton(parent), rect_(rect) {}

QScreen* VDFixedStatusButton::screen() const {
    return rect_ ? QGuiApplication::screenAt(rect_->center()) : nullptr;
}

// The panel's window: borderless, above other windows, able to take the keyboard.
class VDStatusPanel::Panel : public QWidget {
public:
    Panel()
        : QWidget(nullptr, VDWindow::toolWindowType() | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
        // The content draws its own background.
        setAttribute(Qt::WA_TranslucentBackground);
        resize(defaultWidth, defaultHeight);
        describeWindow(this, QAccessible::Window);
    }

    std::function<void()> onEscape;
    std::function<void()> onClose;
    std::function<void()> onResignActive;
    std::function<void()> onContentLayout;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        // The cancel operation: Escape, and ⌘-period.
        const bool cancel = event->key() == Qt::Key_Escape ||
                            (event->key() == Qt::Key_Period && event->modifiers() == Qt::MetaModifier);
        if (cancel && onEscape) {
            onEscape();
            return;
        }
        QWidget::keyPressEvent(event);
    }

    void changeEvent(QEvent* event) override {
        QWidget::changeEvent(event);
        if (event->type() != QEvent::ActivationChange)
            return;
        // Qt cannot see clicks that go to other programs; such a click takes the activation away, and
        // so do other windows of this program.
        const bool active = isActiveWindow();
        if (wasActive_ && !active && onResignActive)
            onResignActive();
        wasActive_ = active;
    }

    bool event(QEvent* event) override {
        // The content's preferred size changed while shown.
        if (event->type() == QEvent::LayoutRequest && onContentLayout)
            onContentLayout();
        return QWidget::event(event);
    }

    // A close from the window manager (Alt+F4) or QWidget::close() ends the panel as its owner's close
    // does, so that the button, the owner's close handler and the reopening rule all see it.
    void closeEvent(QCloseEvent* event) override {
        if (onClose)
            onClose();
        QWidget::closeEvent(event);
    }

    void hideEvent(QHideEvent* event) override {
        wasActive_ = false;
        QWidget::hideEvent(event);
    }

private:
    bool wasActive_ = false;
};

VDStatusPanel::VDStatusPanel(QWidget* content, const Dispatch& dispatch, QObject* parent)
    : QObject(parent), panel_(std::make_unique<Panel>()), content_(content), dispatch_(dispatch) {
    QPointer<VDStatusPanel> self(this);
    panel_->onEscape = [self] {
        if (self)
            self->close();
    };
    panel_->onClose = [self] {
        if (self)
            self->close();
    };
    panel_->onResignActive = [self] {
        if (self)
            self->resignedActive();
    };
    panel_->onContentLayout = [self] {
        if (self)
            self->fitContent();
    };
    content_->setParent(panel_.get());
    content_->move(0, 0);
    // Reparenting hides a widget; it shows with the panel.
    content_->show();
    report_ = vdReportSize(content_, [self](QSize size) {
        if (self)
            self->contentReported(size);
    });
    fitContent();
}

VDStatusPanel::~VDStatusPanel() {
    panel_->onEscape = nullptr;
    panel_->onClose = nullptr;
    panel_->onResignActive = nullptr;
    panel_->onContentLayout = nullptr;
}

QWidget* VDStatusPanel::window() const {
    return panel_.get();
}

void VDStatusPanel::fitContent() {
    content_->resize(content_->sizeHint().expandedTo(QSize(0, 0)));
    report_->check();
}

void VDStatusPanel::contentReported(QSize size) {
    // A side of zero is no size to take.
    if (size.width() <= 0 || size.height() <= 0)
        return;
    size_ = size;
    if (shown_)
        position();
}

void VDStatusPanel::open(VDStatusButton* button) {
    if (dispatch_.now() - closedAt_ <= reopenGuard)
        return;
    button_ = button;
    if (onOpen)
        onOpen();
    // What the content reported while hidden was only stored; take its size now.
    fitContent();
    position();
    shown_ = true;
    panel_->show();
    VDWindow::raise(panel_.get());
    panel_->activateWindow();
    if (button_)
        button_->setHighlighted(true);
}

void VDStatusPanel::close() {
    if (!shown_)
        return;
    shown_ = false;
    panel_->hide();
    closedAt_ = dispatch_.now();
    if (button_)
        button_->setHighlighted(false);
    if (onClose)
        onClose();
}

void VDStatusPanel::resignedActive() {
    close();
}

QRect VDStatusPanel::placement(const QRect& button, const QRect& visible, QSize reported) {
    const int w = reported.width() > 0 ? reported.width() : defaultWidth;
    const int h = reported.height() > 0 ? reported.height() : defaultHeight;
    double x = button.x() + button.width() / 2.0 - w / 2.0;
    x = std::max(x, double(visible.x() + gap));
    x = std::min(x, double(visible.x() + visible.width() - w - gap));
    // Screen coordinates grow upward in AppKit, where the panel's bottom is the button's bottom less 6
    // and the panel's height; here they grow downward, so its top is 6 below the button's bottom.
    const int y = button.y() + button.height() + gap;
    return QRect(int(std::floor(x)), y, w, h);
}

void VDStatusPanel::position() {
    if (!button_)
        return;
    const std::optional<QRect> rect = button_->screenRect();
    if (!rect)
        return;
    QScreen* screen = button_->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect visible = screen ? screen->availableGeometry() : QRect();
    panel_->setGeometry(placement(*rect, visible, size_));
}

} // namespace tw
