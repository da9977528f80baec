/*
 * Draws a fixed 1-high hairline that stretches across its width, starting `inset` from the left.
 */
#include "Verdel/VDRule.h"

#include "Verdel/KitPainter.h"

#include <QPainter>

namespace tw {

VDRule::VDRule(qreal inset, QWidget* parent) : QWidget(parent), inset_(inset) {
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    followAppearance(this);
}

void VDRule::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The width is clamped so an inset wider than the widget draws nothing.
    painter.fillRect(QRectF(inset_, 0, std::max<qreal>(0, width() - inset_), 1), VD::line.resolve(this));
}

} // namespace tw
