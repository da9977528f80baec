/*
 * Keeps a value between a lower and an upper bound and maps it to and from a knob position along
 * the width less the knob. Left-button presses and moves go through drag(), which reports an
 * edit's start once, converts the pointer's x with valueAt() and passes the result to write().
 * write() repaints and emits valueChanged() only for a changed value. endDrag() reports the end
 * and is reached from a release, from disabling, or queued from hiding.
 */
#include "Verdel/VDSlider.h"

#include "Verdel/KitPainter.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

namespace tw {

VDSlider::VDSlider(const QString& label, double value, double lower, double upper,
                   std::function<void(bool)> onEditingChanged, QWidget* parent)
    : QWidget(parent), label_(label), value_(value), lower_(lower), upper_(upper),
      onEditingChanged_(std::move(onEditingChanged)) {
    installKitAccessibility();
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedHeight(height);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    followAppearance(this);
}

void VDSlider::setValue(double value) {
    if (value == value_)
        return;
    value_ = value;
    update();
}

qreal VDSlider::usableLength() const {
    // With a width of 222 this is 200. A widget narrower than the knob still gives 1, so valueAt()
    // never divides by zero.
    return std::max<qreal>(width() - knobWidth, 1);
}

qreal VDSlider::fraction() const {
    // A range with no width has no position inside it; it never divides.
    const double span = upper_ - lower_;
    if (!(span > 0))
        return 0;
    const double f = (value_ - lower_) / span;
    // A value below the range, or NaN, gives 0, and one above the range gives 1.
    if (!(f > 0))
        return 0;
    return std::min(f, 1.0);
}

double VDSlider::valueAt(qreal x) const {
    // Taking off half the knob puts the knob's centre under the pointer. With width 222 and range
    // 0 to 10, x = 111 gives t = 100 / 200 = 0.5, and so the value 5.
    double t = (x - knobWidth / 2) / usableLength();
    if (t > 1)
        t = 1;
    if (!(t > 0))
        t = 0;
    const double span = upper_ - lower_;
    // An empty or inverted range always yields the lower bound.
    return span > 0 ? lower_ + span * t : lower_;
}

QRectF VDSlider::knobRect() const {
    // The knob's left edge runs from 0 to usableLength(). At fraction 0.5 and width 222 the knob
    // spans 100 to 122, centred at 111.
    return QRectF(usableLength() * fraction(), (QWidget::height() - 18) / 2.0, knobWidth, 18);
}

QRectF VDSlider::fillRect() const {
    // The fill ends at the knob's centre, which is 11 + 100 = 111 in that case.
    return QRectF(0, (QWidget::height() - 6) / 2.0, knobWidth / 2 + usableLength() * fraction(), 6);
}

QSize VDSlider::sizeHint() const {
    return QSize(160, height);
}

QSize VDSlider::minimumSizeHint() const {
    return QSize(int(knobWidth), height);
}

void VDSlider::accessibleSetValue(double value) {
    write(value);
}

void VDSlider::write(double value) {
    if (value == value_)
        return;
    value_ = value;
    update();
    emit valueChanged(value);
}

void VDSlider::drag(qreal x) {
    if (!isEnabled())
        return;
    // Only the first call of a drag reports its start.
    if (!dragging_) {
        dragging_ = true;
        if (onEditingChanged_)
            onEditingChanged_(true);
    }
    write(valueAt(x));
}

void VDSlider::endDrag() {
    // A release, disabling and the queued call from hiding can all arrive for one drag, and this
    // flag lets only the first of them report the end.
    if (!dragging_)
        return;
    dragging_ = false;
    if (onEditingChanged_)
        onEditingChanged_(false);
}

void VDSlider::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    drag(event->position().x());
}

void VDSlider::mouseMoveEvent(QMouseEvent* event) {
    if (event->buttons() & Qt::LeftButton)
        drag(event->position().x());
}

void VDSlider::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        endDrag();
}

void VDSlider::changeEvent(QEvent* event) {
    // A disabled or hidden widget gets no release: the drag ends here, so its end is still reported once.
    if (event->type() == QEvent::EnabledChange && !isEnabled())
        endDrag();
    QWidget::changeEvent(event);
}

void VDSlider::hideEvent(QHideEvent* event) {
    // Reported from the event loop: a window that hides its children while it is being destroyed must not
    // call owners that are already half gone; a slider destroyed meanwhile reports nothing.
    if (dragging_)
        QMetaObject::invokeMethod(this, &VDSlider::endDrag, Qt::QueuedConnection);
    QWidget::hideEvent(event);
}

void VDSlider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        painter.setOpacity(KitPainter::disabledOpacity);
    const AppearanceName appearance = Appearance::of(this);
    KitPainter::fill(painter, KitPainter::capsule(QRectF(0, (QWidget::height() - 6) / 2.0, width(), 6)),
                     VD::track.resolve(appearance));
    KitPainter::fill(painter, KitPainter::capsule(fillRect()), VD::ink.resolve(appearance));
    const QRectF knob = knobRect();
    KitPainter::fill(painter, KitPainter::capsule(knob), VD::knob.resolve(appearance));
    KitPainter::ring(painter, KitPainter::capsule(knob.adjusted(0.5, 0.5, -0.5, -0.5)),
                     VD::lineStrong.resolve(appearance));
}

} // namespace tw
