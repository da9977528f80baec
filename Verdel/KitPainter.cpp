#include "Verdel/KitPainter.h"

#include "Verdel/ContinuousCorners.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QWidget>
#include <algorithm>

namespace tw {

namespace KitPainter {

QPainterPath capsule(const QRectF& rect) {
    QPainterPath path;
    const qreal radius = std::min(rect.width(), rect.height()) / 2;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

QPainterPath roundedRect(const QRectF& rect, qreal radius, CornerStyle corners) {
    return corners == CornerStyle::continuous ? continuousRoundedRect(rect, radius)
                                              : circularRoundedRect(rect, radius);
}

void ring(QPainter& painter, const QPainterPath& shape, const QColor& color) {
    QPen pen(color, 1, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    painter.save();
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape);
    painter.restore();
}

void fill(QPainter& painter, const QPainterPath& shape, const QColor& color) {
    painter.fillPath(shape, color);
}

void glyph(QPainter& painter, GlyphName name, const QRectF& box, const QColor& color, qreal lineWidth,
           CornerStyle corners) {
    const qreal side = std::min(box.width(), box.height());
    QPen pen(color, lineWidth * side / 24, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    pen.setMiterLimit(10);
    painter.save();
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(fitPath(buildPath(name.commands(), corners), box, 24, {12, 12}));
    painter.restore();
}

void text(QPainter& painter, const QRectF& rect, const QString& string, const QFont& font,
          const QColor& color, Qt::Alignment alignment) {
    const QFontMetricsF metrics(font);
    const QString shown = metrics.elidedText(string, Qt::ElideRight, rect.width() + 0.5);
    painter.save();
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(rect, int(alignment | Qt::AlignVCenter) | Qt::TextSingleLine, shown);
    painter.restore();
}

qreal textWidth(const QString& string, const QFont& font) {
    return QFontMetricsF(font).horizontalAdvance(string);
}

qreal lineHeight(const QFont& font) {
    return QFontMetricsF(font).height();
}

QColor color(const VDColor& color, AppearanceName appearance, qreal opacity) {
    QColor resolved = color.resolve(appearance);
    resolved.setAlphaF(float(resolved.alphaF() * opacity));
    return resolved;
}

void disc(QPainter& painter, AppearanceName appearance, const QRectF& frame, GlyphName name, qreal glyphSize,
          bool on, const VDColor& accent, const VDColor& onAccent, CornerStyle corners) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath circle;
    if (on) {
        circle.addEllipse(frame);
        fill(painter, circle, accent.resolve(appearance));
    } else {
        circle.addEllipse(frame.adjusted(0.5, 0.5, -0.5, -0.5));
        ring(painter, circle, VD::lineStrong.resolve(appearance));
    }
    const QRectF box(frame.center() - QPointF(glyphSize / 2, glyphSize / 2), QSizeF(glyphSize, glyphSize));
    glyph(painter, name, box, (on ? onAccent : VD::ink).resolve(appearance), 1.6, corners);
    painter.restore();
}

void panelBody(QPainter& painter, AppearanceName appearance, const QRectF& bounds, CornerStyle corners) {
    constexpr qreal radius = 22;
    const QRectF inset = bounds.adjusted(0.5, 0.5, -0.5, -0.5);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (corners == CornerStyle::continuous) {
        fill(painter, roundedRect(bounds, radius, corners), VD::surface.resolve(appearance));
        ring(painter, roundedRect(inset, radius - 0.5, corners), VD::lineStrong.resolve(appearance));
    } else {
        const QPainterPath shape = roundedRect(inset, radius, corners);
        fill(painter, shape, VD::surface.resolve(appearance));
        ring(painter, shape, VD::lineStrong.resolve(appearance));
    }
    painter.restore();
}

void separatorLine(QPainter& painter, AppearanceName appearance, const QRectF& bounds) {
    painter.fillRect(QRectF(bounds.left() + 8, bounds.top() + 5, bounds.width() - 16, 1),
                     VD::line.resolve(appearance));
}

qreal menuRowChrome(QPainter& painter, AppearanceName appearance, const QRectF& bounds,
                    std::optional<GlyphName> glyphName, bool highlighted, CornerStyle corners) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (highlighted)
        fill(painter, roundedRect(bounds, 10, corners), VD::chip.resolve(appearance));
    qreal x = bounds.left() + menuRowPadding;
    if (glyphName) {
        glyph(painter, *glyphName, QRectF(x, bounds.center().y() - 7.5, 15, 15), VD::ink.resolve(appearance),
              1.6, corners);
        x += 15 + 10;
    }
    painter.restore();
    return x;
}

void iconButton(QPainter& painter, AppearanceName appearance, const QRectF& frame, GlyphName name,
                bool hover, CornerStyle corners) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (hover) {
        QPainterPath circle;
        circle.addEllipse(frame);
        fill(painter, circle, VD::chip.resolve(appearance));
    }
    const qreal side = std::min(frame.width(), frame.height()) * 0.58;
    glyph(painter, name, QRectF(frame.center() - QPointF(side / 2, side / 2), QSizeF(side, side)),
          VD::inkMuted.resolve(appearance), 1.6, corners);
    painter.restore();
}

} // namespace KitPainter

void followAppearance(QWidget* widget) {
    QObject::connect(&Appearance::shared(), &Appearance::changed, widget, qOverload<>(&QWidget::update));
}

} // namespace tw
