/*
 * Paints an identity's mark as one filled path in a resolved kit colour, centred in a square
 * widget whose fixed size is the mark size rounded up. A size change resets the fixed size, while
 * colour and identity changes only repaint. Appearance changes repaint through the shared signal.
 */
#include "Verdel/Mark.h"

#include "Verdel/Appearance.h"
#include "Verdel/MarkGeometry.h"

#include <QPainter>
#include <QtMath>

namespace tw {

Mark::Mark(VDApp app, qreal size, QWidget* parent) : QWidget(parent), app_(app), size_(size) {
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(sizeHint());
    setAccessibleName(app.name());
    connect(&Appearance::shared(), &Appearance::changed, this, qOverload<>(&QWidget::update));
}

void Mark::setApp(VDApp app) {
    app_ = app;
    setAccessibleName(app.name());
    update();
}

void Mark::setMarkSize(qreal size) {
    size_ = size;
    setFixedSize(sizeHint());
    update();
}

void Mark::setColor(const VDColor& color) {
    color_ = color;
    update();
}

QSize Mark::sizeHint() const {
    return QSize(qCeil(size_), qCeil(size_));
}

void Mark::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Centres the size_ square in the widget. For size 20.4 the widget is 21 wide, so the frame
    // starts at 10.5 − 10.2 = 0.3.
    const QRectF frame(QRectF(rect()).center() - QPointF(size_ / 2, size_ / 2), QSizeF(size_, size_));
    painter.setPen(Qt::NoPen);
    painter.setBrush(color_.resolve(this));
    painter.drawPath(MarkShape{app_}.path(frame));
}

} // namespace tw
