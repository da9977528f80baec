/*
 * A full-width button whose label is any widget placed in a zero-margin layout. The label passes
 * mouse events through, so every click lands on the button, and `clicked` runs the stored action.
 * The button forwards its size questions to that layout, so it measures as its label does. It
 * paints only while pressed or while its focus ring shows: the style's pressed fill, clipped to a
 * group's outline when there is one, then the ring. While disabled, a lazily made opacity effect
 * dims the whole button with the style's opacity.
 */
#include "Verdel/VDRowButtonStyle.h"

#include "Verdel/FocusRing.h"
#include "Verdel/KitPainter.h"
#include "Verdel/VDColor.h"
#include "Verdel/VDGroup.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace tw {

qreal VDRowButtonStyle::opacity() const {
    // `applyOpacity` asks for this only while disabled, so in practice it returns the disabled
    // value.
    return isEnabled_ ? 1 : KitPainter::disabledOpacity;
}

void VDRowButtonStyle::paintBackground(QPainter& painter, AppearanceName appearance, const QRectF& bounds,
                                       bool pressed) const {
    // An unpressed row draws nothing, and the translucent background shows through.
    if (pressed)
        painter.fillRect(bounds, VD::chip.resolve(appearance));
}

VDRowButton::VDRowButton(QWidget* label, std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent), label_(label), action_(std::move(action)) {
    installKitAccessibility();
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::StrongFocus);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(label_);
    // Clicks land on the button wherever they fall in the label.
    label_->setAttribute(Qt::WA_TransparentForMouseEvents);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Copying the label's height-for-width lets a wrapping label make the row taller;
    // `heightForWidth` below then asks the layout.
    policy.setHeightForWidth(label_->sizePolicy().hasHeightForWidth());
    setSizePolicy(policy);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (action_)
            action_();
    });
    // `paintEvent` reads `isDown()`, so the button must repaint on press and on release.
    connect(this, &QAbstractButton::pressed, this, qOverload<>(&QWidget::update));
    connect(this, &QAbstractButton::released, this, qOverload<>(&QWidget::update));
    followAppearance(this);
    // The label's kit views leave their dimming to the button's one layer.
    dimAsOneLayer(this);
    focusRing_ =
        new FocusRing(this, FocusRing::Placement::inside, [this] { return FocusRing::rowOutline(this); });
    // A button made under a disabled parent is already disabled here; later changes arrive through
    // `changeEvent`.
    applyOpacity();
}

QSize VDRowButton::sizeHint() const {
    return layout()->sizeHint();
}

QSize VDRowButton::minimumSizeHint() const {
    return layout()->minimumSize();
}

bool VDRowButton::hasHeightForWidth() const {
    return layout()->hasHeightForWidth();
}

int VDRowButton::heightForWidth(int width) const {
    return layout()->heightForWidth(width);
}

bool VDRowButton::accessiblePress() {
    // A disabled button reports that it did not act. Otherwise `click()` emits `clicked`, which
    // runs the action just as a mouse click would.
    if (!isEnabled())
        return false;
    click();
    return true;
}

void VDRowButton::paintEvent(QPaintEvent*) {
    const bool pressed = isDown() && isEnabled();
    // Returning early skips making a painter when there is nothing to draw.
    if (!pressed && !focusRing_->isShown())
        return;
    QPainter painter(this);
    // The highlight spans the row, so inside a box it must follow the box's rounded corners.
    if (const QPainterPath outline = VDGroup::outlineFor(this); !outline.isEmpty()) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setClipPath(outline);
    }
    style().paintBackground(painter, Appearance::of(this), QRectF(rect()), pressed);
    focusRing_->paint(painter);
}

void VDRowButton::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange)
        applyOpacity();
    QAbstractButton::changeEvent(event);
}

void VDRowButton::keyPressEvent(QKeyEvent* event) {
    // Arrows belong to the list the row stands in.
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
        // An ignored key event goes on to the parent widget.
        event->ignore();
        return;
    default:
        QAbstractButton::keyPressEvent(event);
    }
}

void VDRowButton::applyOpacity() {
    // Label and highlight fade together: the effect draws the whole button at the style's opacity.
    if (isEnabled()) {
        if (dimming_)
            dimming_->setEnabled(false);
        return;
    }
    if (!dimming_) {
        // The effect is made on the first disable only. Enabling turns it off rather than removing
        // it, so later disables reuse it.
        dimming_ = new QGraphicsOpacityEffect(this);
        setGraphicsEffect(dimming_);
    }
    dimming_->setOpacity(style().opacity());
    dimming_->setEnabled(true);
}

} // namespace tw
