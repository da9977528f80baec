/*
 * Measures and draws VDKitText runs, and draws marks scaled into a rectangle. The font with letter
 * spacing applied feeds both measuring and drawing, so the measured size matches what is drawn.
 */
#include "Verdel/AppKit/VDKitText.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QtMath>
#include <algorithm>

namespace tw {

QFont VDKitText::attributedFont() const {
    QFont attributed = font;
    // The copy leaves `font` unchanged; absolute spacing adds `kern` points after each character.
    attributed.setLetterSpacing(QFont::AbsoluteSpacing, kern);
    return attributed;
}

QSizeF VDKitText::size() const {
    // A 10000-point width means lines break only at explicit newlines in practice, so this is the
    // unwrapped size; 41.2 wide rounds up to 42.
    const QRectF bounds =
        QFontMetricsF(attributedFont())
            .boundingRect(QRectF(0, 0, 10000, 10000), int(alignment) | Qt::TextWordWrap, string);
    return QSizeF(qCeil(bounds.width()), qCeil(bounds.height()));
}

void VDKitText::draw(QPainter& painter, const QRectF& rect, AppearanceName appearance) const {
    painter.save();
    painter.setFont(attributedFont());
    painter.setPen(color.resolve(appearance));
    painter.drawText(rect, int(alignment | Qt::AlignTop) | Qt::TextWordWrap, string);
    painter.restore();
}

void vdMark(QPainter& painter, const QPainterPath& fill, const QPainterPath& stroke, const QRectF& rect) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The shorter side spans 64 design units and design point (60, 60) lands on the rect's centre:
    // for an 18 x 18 rect at (8, 7), s is 0.28125 and (60, 60) maps to (17, 16).
    const qreal s = std::min(rect.width(), rect.height()) / 64;
    painter.translate(rect.center().x() - 60 * s, rect.center().y() - 60 * s);
    painter.scale(s, s);
    const QColor strokeColor = painter.pen().color();
    QPainterPath filled = fill;
    // Nonzero winding keeps regions covered by several same-direction subpaths filled.
    filled.setFillRule(Qt::WindingFill);
    painter.fillPath(filled, painter.brush());
    if (!stroke.isEmpty()) {
        QPen pen(strokeColor, MarkGeometry::strokeWidth, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin);
        pen.setMiterLimit(MarkGeometry::strokeMiterLimit);
        painter.strokePath(stroke, pen);
    }
    painter.restore();
}

} // namespace tw
