#include "Verdel/KitPainter.h"

#include "Verdel/ContinuousCorners.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPaintEngine>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>
#include <QTextLayout>
#include <QWidget>
#include <QtMath>
#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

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

namespace {

// The device scale where a painter draws on a raster at a whole scale and whole-pixel offset, else 0.
int wholeScale(const QPainter& painter) {
    if (!painter.paintEngine() || painter.paintEngine()->type() != QPaintEngine::Raster)
        return 0;
    const QTransform device = painter.deviceTransform();
    const qreal scale = device.m11();
    const auto whole = [](qreal value) { return value == std::round(value); };
    const bool aligned = device.type() <= QTransform::TxScale && scale >= 1 && whole(scale) &&
                         scale == device.m22() && whole(device.dx()) && whole(device.dy());
    return aligned ? int(scale) : 0;
}

// Qt splits a translucent fill of more than a few dozen spans (lines, or the edge runs of an antialiased
// shape) over its thread pool, which costs far more than drawing so few pixels; a pixmap copied onto the
// page is not split, and a copy of a drawing made on transparent blends within 2 in 255 of the fill.
// Under an opacity the copy's rounding drifts further from the fill's, so a dimmed view is filled as it is.
bool copiesPay(const QPainter& painter, const QColor& color) {
    return color.alpha() > 0 && painter.opacity() == 1 &&
           painter.compositionMode() == QPainter::CompositionMode_SourceOver;
}

// Fills a rectangle on whole device pixels at a whole scale; a translucent one is copied from a kept swatch.
void fillStraight(QPainter& painter, const QRect& r, const QColor& color, int scale) {
    if (r.isEmpty())
        return;
    if (color.alpha() == 255 || !copiesPay(painter, color)) {
        painter.fillRect(r, color);
        return;
    }
    // One swatch a colour and scale, grown to whole powers of two so that few sizes are ever kept.
    const auto atLeast = [](int n) { return int(qNextPowerOfTwo(quint32(std::max(n, 16) - 1))); };
    const QSize size(atLeast(r.width() * scale), atLeast(r.height() * scale));
    const QString key =
        QStringLiteral("tw-swatch:%1:%2x%3").arg(color.rgba()).arg(size.width()).arg(size.height());
    QPixmap swatch;
    if (!QPixmapCache::find(key, &swatch)) {
        swatch = QPixmap(size);
        swatch.fill(Qt::transparent);
        QPainter offscreen(&swatch);
        offscreen.fillRect(QRect(QPoint(0, 0), size), color);
        offscreen.end();
        QPixmapCache::insert(key, swatch);
    }
    painter.drawPixmap(r, swatch, QRect(0, 0, r.width() * scale, r.height() * scale));
}

// A shape no larger than this many device pixels is kept as its drawing and copied.
constexpr int copiedShapeArea = 256 * 256;

// Copies a filled shape from a drawing kept for its outline, colour and place within the pixel grid; false,
// drawing nothing, where that would not land on whole pixels or the shape is large.
bool copyShape(QPainter& painter, const QPainterPath& shape, const QColor& color) {
    const int scale = wholeScale(painter);
    if (!scale || !copiesPay(painter, color))
        return false;
    const QRectF bounds = shape.boundingRect();
    const QTransform device = painter.deviceTransform();
    const QPointF at = device.map(bounds.topLeft());
    const QPoint origin(qFloor(at.x()), qFloor(at.y()));
    const QPointF offset = at - QPointF(origin);
    const QSize size(qCeil(bounds.width() * scale + offset.x()) + 1,
                     qCeil(bounds.height() * scale + offset.y()) + 1);
    if (bounds.isEmpty() || qint64(size.width()) * size.height() > copiedShapeArea)
        return false;
    QByteArray outline;
    outline.reserve(int(shape.elementCount() * (2 * sizeof(qreal) + 1)) + 64);
    const auto add = [&outline](const auto& value) {
        outline.append(reinterpret_cast<const char*>(&value), sizeof(value));
    };
    for (int i = 0; i < shape.elementCount(); ++i) {
        const QPainterPath::Element e = shape.elementAt(i);
        add(qint8(e.type));
        add(e.x - bounds.x());
        add(e.y - bounds.y());
    }
    add(qint8(shape.fillRule()));
    add(offset.x());
    add(offset.y());
    add(scale);
    add(color.rgba64());
    add(qint8(painter.testRenderHint(QPainter::Antialiasing)));
    const QString key = QStringLiteral("tw-shape:") + QString::fromLatin1(outline.toBase64());
    QPixmap copy;
    if (!QPixmapCache::find(key, &copy)) {
        copy = QPixmap(size);
        copy.fill(Qt::transparent);
        QPainter offscreen(&copy);
        offscreen.setRenderHint(QPainter::Antialiasing, painter.testRenderHint(QPainter::Antialiasing));
        offscreen.translate(offset);
        offscreen.scale(scale, scale);
        offscreen.translate(-bounds.topLeft());
        offscreen.fillPath(shape, color);
        offscreen.end();
        // Kept with its ratio: setting it on every copy would detach and copy the pixels each time.
        copy.setDevicePixelRatio(scale);
        QPixmapCache::insert(key, copy);
    }
    painter.drawPixmap(device.inverted().map(QPointF(origin)), copy);
    return true;
}

} // namespace

void fill(QPainter& painter, const QPainterPath& shape, const QColor& color) {
    if (!copyShape(painter, shape, color))
        painter.fillPath(shape, color);
}

namespace {

// Copies the four `c`-point corner squares of a shape drawn by `draw` from a drawing of a small one kept
// under `key`; false, drawing nothing, where a copy would not land on whole pixels or the corners would
// meet. Straight sides on whole pixels are covered fully or not at all, so the caller fills them.
bool copyCorners(QPainter& painter, const QRectF& rect, int c, int scale, const QString& key,
                 const std::function<void(QPainter&, const QRectF&)>& draw) {
    const int side = 2 * c + 1;
    const auto whole = [](qreal value) { return value == std::round(value); };
    const bool aligned =
        scale && whole(rect.x()) && whole(rect.y()) && whole(rect.width()) && whole(rect.height());
    if (!aligned || rect.width() < side || rect.height() < side)
        return false;
    const QString fullKey = key + QStringLiteral(":%1:%2").arg(scale).arg(side);
    QPixmap copy;
    if (!QPixmapCache::find(fullKey, &copy)) {
        copy = QPixmap(QSize(side, side) * scale);
        copy.setDevicePixelRatio(scale);
        copy.fill(Qt::transparent);
        QPainter offscreen(&copy);
        draw(offscreen, QRectF(0, 0, side, side));
        offscreen.end();
        QPixmapCache::insert(fullKey, copy);
    }
    const QRect r = rect.toRect();
    const int far = (c + 1) * scale;
    const int size = c * scale;
    painter.drawPixmap(QPoint(r.left(), r.top()), copy, QRect(0, 0, size, size));
    painter.drawPixmap(QPoint(r.right() + 1 - c, r.top()), copy, QRect(far, 0, size, size));
    painter.drawPixmap(QPoint(r.left(), r.bottom() + 1 - c), copy, QRect(0, far, size, size));
    painter.drawPixmap(QPoint(r.right() + 1 - c, r.bottom() + 1 - c), copy, QRect(far, far, size, size));
    return true;
}

// A continuous corner eases in over 1.6 of its radius; a circular one needs its radius.
int cornerSquare(qreal radius) {
    return qCeil(radius * 1.6) + 1;
}

// A rounded rectangle filled, or ringed inside its edge: its corners copied, its straight sides filled.
void rounded(QPainter& painter, const QRectF& rect, qreal radius, CornerStyle corners, const QColor& color,
             bool ringed) {
    const auto draw = [&](QPainter& target, const QRectF& frame) {
        target.save();
        target.setRenderHint(QPainter::Antialiasing);
        if (ringed)
            ring(target, roundedRect(frame.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5, corners), color);
        else
            fill(target, roundedRect(frame, radius, corners), color);
        target.restore();
    };
    const int c = cornerSquare(radius);
    const QString key = QStringLiteral("tw-rounded:%1:%2:%3:%4")
                            .arg(ringed ? QStringLiteral("ring") : QStringLiteral("fill"))
                            .arg(radius)
                            .arg(int(corners))
                            .arg(color.rgba());
    const int scale = wholeScale(painter);
    if (!copyCorners(painter, rect, c, scale, key, draw)) {
        draw(painter, rect);
        return;
    }
    const QRect r = rect.toRect();
    if (ringed) {
        fillStraight(painter, QRect(r.left() + c, r.top(), r.width() - 2 * c, 1), color, scale);
        fillStraight(painter, QRect(r.left() + c, r.bottom(), r.width() - 2 * c, 1), color, scale);
        fillStraight(painter, QRect(r.left(), r.top() + c, 1, r.height() - 2 * c), color, scale);
        fillStraight(painter, QRect(r.right(), r.top() + c, 1, r.height() - 2 * c), color, scale);
    } else {
        fillStraight(painter, r.adjusted(c, 0, -c, -(r.height() - c)), color, scale);
        fillStraight(painter, r.adjusted(0, c, 0, -c), color, scale);
        fillStraight(painter, r.adjusted(c, r.height() - c, -c, 0), color, scale);
    }
}

} // namespace

void fillRounded(QPainter& painter, const QRectF& rect, qreal radius, CornerStyle corners,
                 const QColor& color) {
    rounded(painter, rect, radius, corners, color, false);
}

void ringRounded(QPainter& painter, const QRectF& rect, qreal radius, CornerStyle corners,
                 const QColor& color) {
    rounded(painter, rect, radius, corners, color, true);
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

namespace {

// A line of text as QPainter::drawText lays out a single line, cut to a width.
struct LaidLine {
    QTextLayout layout;
    qreal width = 0;
    qreal height = 0;
    explicit LaidLine(const QString& text, const QFont& font, const QPaintDevice* device)
        : layout(text, font, device) {}
};

// The line for a text cut to a width; none where drawText must do it (nothing to draw, length variants,
// decorations). Kept for the font, text and width: shaping is what drawing a label costs, and windows
// built afresh show the labels they showed before.
std::shared_ptr<LaidLine> singleLine(const QString& string, const QFont& font, const QFont& deviceFont,
                                     const QPaintDevice* device, qreal width) {
    if (string.contains(QChar(0x9c)) || font.underline() || font.strikeOut() || font.overline())
        return nullptr;
    static QHash<QString, std::shared_ptr<LaidLine>> store;
    const QString key = font.toString() + QChar(0) + string +
                        QStringLiteral("\x1f%1\x1f%2").arg(width).arg(device ? device->logicalDpiY() : 0);
    if (const auto found = store.constFind(key); found != store.cend())
        return *found;
    QString shown = QFontMetricsF(font).elidedText(string, Qt::ElideRight, width + 0.5);
    for (QChar& c : shown)
        if (c == u'\n' || c == u'\r' || c == u'\t')
            c = u' ';
    std::shared_ptr<LaidLine> line;
    if (!shown.isEmpty()) {
        line = std::make_shared<LaidLine>(shown, deviceFont, device);
        QTextOption option;
        option.setTextDirection(Qt::LeftToRight);
        option.setAlignment(Qt::AlignLeft);
        line->layout.setTextOption(option);
        line->layout.setCacheEnabled(true);
        line->layout.beginLayout();
        QTextLine l = line->layout.createLine();
        l.setLineWidth(0x01000000);
        l.setPosition(QPointF(0, 0));
        line->layout.endLayout();
        line->width = l.naturalTextWidth();
        line->height = l.ascent() + l.descent();
    }
    if (store.size() >= 256)
        store.clear();
    store.insert(key, line);
    return line;
}

} // namespace

void text(QPainter& painter, const QRectF& rect, const QString& string, const QFont& font,
          const QColor& color, Qt::Alignment alignment) {
    painter.save();
    painter.setFont(font);
    painter.setPen(color);
    const bool leftToRight = painter.layoutDirection() == Qt::LeftToRight &&
                             !(alignment & (Qt::AlignRight | Qt::AlignHCenter | Qt::AlignJustify));
    if (leftToRight && !string.isEmpty()) {
        const QPaintDevice* device = painter.device();
        if (const auto line = singleLine(string, font, painter.font(), device, rect.width())) {
            // Centred vertically, and clipped to the rectangle where it overhangs it, as drawText does.
            const qreal y = rect.y() + (rect.height() - line->height) / 2;
            if (!rect.contains(QRectF(rect.x(), y, line->width, line->height)))
                painter.setClipRect(rect, Qt::IntersectClip);
            line->layout.lineAt(0).draw(&painter, QPointF(rect.x(), y));
            painter.restore();
            return;
        }
    }
    const QFontMetricsF metrics(font);
    const QString shown = metrics.elidedText(string, Qt::ElideRight, rect.width() + 0.5);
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

void iconButton(QPainter& painter, AppearanceName appearance, const QRectF& frame, GlyphName name, bool hover,
                CornerStyle corners) {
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

namespace {
constexpr const char* dimsAsOneLayer = "vdDimsAsOneLayer";
} // namespace

void dimAsOneLayer(QWidget* container) {
    container->setProperty(dimsAsOneLayer, true);
}

qreal ownOpacity(const QWidget* widget) {
    if (widget->isEnabled())
        return 1;
    for (const QWidget* above = widget->parentWidget(); above; above = above->parentWidget())
        if (!above->isEnabled() && above->property(dimsAsOneLayer).toBool())
            return 1;
    return KitPainter::disabledOpacity;
}

} // namespace tw
