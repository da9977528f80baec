/*
 * Builds QIcons whose engine draws a glyph path or an app mark each time it is asked, instead of
 * keeping pixels. KitIconEngine holds the drawing, a nominal size, a colour and a template flag.
 * paint() draws into the given rectangle with the painted widget's appearance, and scaledPixmap()
 * renders onto a transparent pixmap with the process's appearance. Both go through draw(), which
 * centres a square of the shorter side and scales the 24-unit glyph grid or the 64-unit mark box
 * into it. Template icons are also flagged as masks, which isTemplate reads back.
 */
#include "Verdel/KitImage.h"

#include "Verdel/Appearance.h"
#include "Verdel/MarkGeometry.h"
#include "Verdel/VDColor.h"

#include <QIconEngine>
#include <QPainter>
#include <QPixmap>
#include <QWidget>
#include <QtMath>
#include <algorithm>
#include <variant>

namespace tw {

namespace {

struct GlyphDrawing {
    GlyphName name;
    // A stroke width in units of the 24-unit grid, so it scales with the glyph: 1.6 drawn at 48
    // pixels is 3.2.
    qreal lineWidth;
};

struct MarkDrawing {
    VDApp app;
};

class KitIconEngine : public QIconEngine {
public:
    // `size` is reported only by availableSizes; drawing always follows the rectangle asked for.
    KitIconEngine(std::variant<GlyphDrawing, MarkDrawing> drawing, qreal size, QColor color, bool isTemplate)
        : drawing_(drawing), size_(size), color_(color), template_(isTemplate) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        // Nothing to draw into: draw nothing.
        if (!painter || !painter->isActive())
            return;
        draw(*painter, QRectF(rect), mode, appearanceOf(*painter));
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        // A plain pixmap request is drawn at pixel ratio 1.
        return scaledPixmap(size, mode, state, 1.0);
    }

    // `size` is in device pixels; `scale` is the pixel ratio the pixmap is for.
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State, qreal scale) override {
        // A scale of zero or below is treated as 1. A 48×48 request at scale 2 draws into a 24×24
        // logical rectangle on a pixmap of ratio 2.
        const qreal ratio = scale > 0 ? scale : 1.0;
        QPixmap pixmap(size);
        pixmap.setDevicePixelRatio(ratio);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        // A pixmap is asked for without the widget it will be shown in: it takes the process's appearance.
        draw(painter, QRectF(0, 0, size.width() / ratio, size.height() / ratio), mode,
             Appearance::shared().name());
        return pixmap;
    }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override {
        // The drawing is square, so the shorter side wins: 32×20 gives 20×20.
        const int side = std::min(size.width(), size.height());
        return QSize(side, side);
    }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
        // The nominal size rounded up: 17.5 gives 18×18.
        return {QSize(qCeil(size_), qCeil(size_))};
    }

    QIconEngine* clone() const override { return new KitIconEngine(drawing_, size_, color_, template_); }
    QString key() const override { return QStringLiteral("tw.kit"); }
    bool isNull() override { return false; }

private:
    // The appearance of the widget being painted (along its parents), so that a dark panel in a light
    // program draws light ink; anything else being painted takes the process's appearance.
    static AppearanceName appearanceOf(const QPainter& painter) {
        // Only a widget device can be looked up; a pixmap, image or printer falls back to the
        // process's appearance.
        const QPaintDevice* device = painter.device();
        if (device && device->devType() == QInternal::Widget)
            return Appearance::of(static_cast<const QWidget*>(device));
        return Appearance::shared().name();
    }

    QColor paintColor(QIcon::Mode mode, AppearanceName appearance) const {
        QColor color = color_;
        // A template keeps only the given colour's alpha and scales the ink's by it: ink at alpha
        // 1 with a colour at 0.5 gives 0.5, and disabled gives 0.2.
        if (template_) {
            color = VD::ink.resolve(appearance);
            color.setAlphaF(color.alphaF() * color_.alphaF());
        }
        if (mode == QIcon::Disabled)
            color.setAlphaF(color.alphaF() * 0.4f);
        return color;
    }

    void draw(QPainter& painter, const QRectF& rect, QIcon::Mode mode, AppearanceName appearance) const {
        const qreal side = std::min(rect.width(), rect.height());
        if (side <= 0)
            return;
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        // Moves to the top-left of the centred square: a 40×24 rectangle at the origin gives side
        // 24 and a shift of (8,0).
        painter.translate(rect.center().x() - side / 2, rect.center().y() - side / 2);
        const QColor color = paintColor(mode, appearance);
        if (const auto* glyph = std::get_if<GlyphDrawing>(&drawing_)) {
            painter.scale(side / 24, side / 24);
            QPen pen(color, glyph->lineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
            painter.setPen(pen);
            painter.setBrush(Qt::NoBrush);
            painter.drawPath(glyph->name.path());
        } else {
            const auto& mark = std::get<MarkDrawing>(drawing_);
            painter.scale(side / 64, side / 64);
            // Applied after the scale, so it is in mark units and brings the drawing box's corner
            // to the square's origin.
            painter.translate(-MarkGeometry::drawingBox.topLeft());
            painter.setPen(Qt::NoPen);
            painter.setBrush(color);
            painter.drawPath(mark.app.markPath());
        }
        // Save and restore leave the caller's painter as it was.
        painter.restore();
    }

    std::variant<GlyphDrawing, MarkDrawing> drawing_;
    qreal size_;
    QColor color_;
    bool template_;
};

// The QIcon takes ownership of the engine; the mask flag is what records a template.
QIcon makeIcon(KitIconEngine* engine, bool isTemplate) {
    QIcon icon(engine);
    icon.setIsMask(isTemplate);
    return icon;
}

} // namespace

namespace KitImage {

QIcon glyph(GlyphName name, qreal size, const QColor& color, bool isTemplate, qreal lineWidth) {
    return makeIcon(new KitIconEngine(GlyphDrawing{name, lineWidth}, size, color, isTemplate), isTemplate);
}

QIcon mark(VDApp app, qreal size, const QColor& color, bool isTemplate) {
    return makeIcon(new KitIconEngine(MarkDrawing{app}, size, color, isTemplate), isTemplate);
}

// Reads only the mask flag, so any QIcon set as a mask reports true.
bool isTemplate(const QIcon& icon) {
    return icon.isMask();
}

} // namespace KitImage

} // namespace tw
