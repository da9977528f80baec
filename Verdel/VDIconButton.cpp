/*
 * The widget is a square of the button size rounded up, and a size-wide square frame centred in it
 * gives the circle used for painting, hit testing and the focus ring. A click runs the stored
 * action, and enter and leave events switch the hover state that the painter uses for the chip
 * circle.
 */
#include "Verdel/VDIconButton.h"

#include "Verdel/FocusRing.h"
#include "Verdel/KitPainter.h"

#include <QPainter>
#include <QtMath>

namespace tw {

VDIconButton::VDIconButton(GlyphName glyph, const QString& label, qreal size, std::function<void()> action,
                           QWidget* parent)
    : QAbstractButton(parent), glyph_(glyph), size_(size), action_(std::move(action)) {
    setAccessibleName(label);
    setAttribute(Qt::WA_TranslucentBackground);
    // A size of 30.5 gives a 31 by 31 widget, with the frame inset 0.25 on each side.
    setFixedSize(sizeHint());
    followAppearance(this);
    // The ring's path is built from frame() each time it is asked for, so it follows the widget's
    // current geometry.
    new FocusRing(this, FocusRing::Placement::outside, [this] {
        QPainterPath circle;
        circle.addEllipse(frame());
        return circle;
    });
    connect(this, &QAbstractButton::clicked, this, [this] {
        // An empty action makes a click do nothing.
        if (action_)
            action_();
    });
}

void VDIconButton::setGlyph(GlyphName glyph) {
    // Setting the glyph already shown skips the repaint.
    if (glyph == glyph_)
        return;
    glyph_ = glyph;
    update();
}

QSize VDIconButton::sizeHint() const {
    return QSize(qCeil(size_), qCeil(size_));
}

QRectF VDIconButton::frame() const {
    return QRectF(QRectF(rect()).center() - QPointF(size_ / 2, size_ / 2), QSizeF(size_, size_));
}

bool VDIconButton::hitButton(const QPoint& pos) const {
    QPainterPath circle;
    circle.addEllipse(frame());
    // The point is moved to the pixel's centre, so a pixel counts as a hit when its centre lies
    // inside the circle.
    return circle.contains(QPointF(pos) + QPointF(0.5, 0.5));
}

void VDIconButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    KitPainter::iconButton(painter, Appearance::of(this), frame(), glyph_, hover_);
}

void VDIconButton::enterEvent(QEnterEvent* event) {
    hover_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void VDIconButton::leaveEvent(QEvent* event) {
    hover_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

} // namespace tw
