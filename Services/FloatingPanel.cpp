/*
 * Implements the screen lookups and the floating panel. ScreenLocator's two lookups rest only on
 * the virtual screens() and mouseLocation(), so the Qt subclass and a test's own locator share
 * them. FloatingPanel turns its style and level into Qt window flags once, at construction. It
 * drives its alpha through a single QVariantAnimation whose value changes feed setAlphaValue. It
 * watches activation changes so that it can close itself when it loses the activation and is
 * marked to close on an outside click.
 */
#include "Services/FloatingPanel.h"

#include "Verdel/VDWindow.h"

#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <cmath>
#include <utility>

namespace tw {

// Example: container (0, 0, 340, 110) and rect (20, 16, 300, 20) give y = 0 + 110 - 16 - 20 = 74,
// so the result is (20, 74, 300, 20); a container not at the origin shifts the result by its x and
// y.
QRect fromAppKit(const QRect& rect, const QRect& container) {
    return QRect(container.x() + rect.x(), container.y() + container.height() - rect.y() - rect.height(),
                 rect.width(), rect.height());
}

std::optional<ScreenLocator::Screen> ScreenLocator::screenWithMouse() const {
    const auto all = screens();
    const QPoint mouse = mouseLocation();
    for (const Screen& screen : all)
        if (screen.frame.contains(mouse))
            return screen;
    // When no frame holds the mouse, as with a point in a gap between screens, the first screen,
    // the main one by screens()' order, is returned.
    return all.empty() ? std::nullopt : std::optional<Screen>(all.front());
}

std::optional<ScreenLocator::Screen> ScreenLocator::mainScreen() const {
    const auto all = screens();
    return all.empty() ? std::nullopt : std::optional<Screen>(all.front());
}

QPoint QtScreenLocator::mouseLocation() const {
    return QCursor::pos();
}

std::vector<ScreenLocator::Screen> QtScreenLocator::screens() const {
    std::vector<Screen> out;
    QScreen* primary = QGuiApplication::primaryScreen();
    // With a null primary only the other screens are listed; the loop skips the primary so it is
    // never listed twice.
    if (primary)
        out.push_back({primary->geometry(), primary->availableGeometry()});
    for (QScreen* screen : QGuiApplication::screens())
        if (screen != primary)
            out.push_back({screen->geometry(), screen->availableGeometry()});
    return out;
}

namespace {

Qt::WindowFlags flagsFor(FloatingPanel::Style style, const FloatingPanel::Traits& traits) {
    Qt::WindowFlags flags = VDWindow::toolWindowType();
    if (style == FloatingPanel::Style::titledClosable)
        flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
    else
        flags |= Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus;
    // Every level above normal, floating, status and pop-up menu alike, maps to the one
    // stay-on-top flag; the difference between them lives only in the traits.
    if (traits.level > FloatingPanel::normalLevel)
        flags |= Qt::WindowStaysOnTopHint;
    return flags;
}

} // namespace

FloatingPanel::FloatingPanel(Style style, Traits traits, QSize contentSize)
    : QWidget(nullptr, flagsFor(style, traits)), style_(style), traits_(traits) {
    if (nonActivating()) {
        setAttribute(Qt::WA_ShowWithoutActivating);
        // The content draws its own background; around it the panel is clear.
        setAttribute(Qt::WA_TranslucentBackground);
    }
    resize(contentSize);
    connect(&fade_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { setAlphaValue(value.toReal()); });
    connect(&fade_, &QVariantAnimation::finished, this, [this] {
        // `done` may end the panel's life.
        if (auto done = std::exchange(fadeDone_, nullptr))
            done();
    });
}

void FloatingPanel::makeKeyAndOrderFront() {
    show();
    VDWindow::raise(this);
    activateWindow();
}

void FloatingPanel::orderFrontRegardless() {
    show();
    VDWindow::raise(this);
}

void FloatingPanel::orderOut() {
    hide();
}

void FloatingPanel::setAlphaValue(qreal alpha) {
    alpha_ = alpha;
    VDWindow::setOpacity(this, alpha);
}

void FloatingPanel::animateAlpha(qreal alpha, double seconds, std::function<void()> done) {
    // Cleared before the old fade stops, so its finished handler finds nothing to call and a
    // replaced fade's done never runs.
    fadeDone_ = nullptr;
    fade_.stop();
    // The negated test also catches NaN, so zero, negative and NaN durations set the value at once
    // and call done before returning.
    if (!(seconds > 0)) {
        setAlphaValue(alpha);
        if (done)
            done();
        return;
    }
    // Starts from the current alpha, so a fade that replaces another carries on from wherever that
    // one stopped; 0.25 seconds becomes 250 ms.
    fade_.setStartValue(alphaValue());
    fade_.setEndValue(alpha);
    fade_.setDuration(int(std::lround(seconds * 1000)));
    fadeDone_ = std::move(done);
    fade_.start();
}

void FloatingPanel::closeEvent(QCloseEvent* event) {
    // Runs before the base handler, for every close event the panel gets.
    if (onWillClose)
        onWillClose();
    QWidget::closeEvent(event);
}

void FloatingPanel::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() != QEvent::ActivationChange)
        return;
    // Qt sees no click that goes to another program, but such a click takes the activation away.
    const bool active = isActiveWindow();
    // True only on a change from active to inactive; an activation change that leaves the panel
    // inactive, such as one after showing without activating, closes nothing.
    const bool resigned = wasActive_ && !active;
    wasActive_ = active;
    if (resigned && traits_.closesOnOutsideClick)
        close();
}

} // namespace tw
