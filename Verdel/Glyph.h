#pragma once

#include "Verdel/GlyphName.h"
#include "Verdel/VDColor.h"

#include <QWidget>

class QPainter;

namespace tw {

// A glyph stroked 1.6 glyph units wide (at any size) with round caps and joins, centred in a
// size x size frame. Its colour is a kit colour, `VD.ink` unless set. Hidden from accessibility: the
// control that shows it carries the label.
class Glyph : public QWidget {
    Q_OBJECT
public:
    Glyph(GlyphName name, qreal size, QWidget* parent = nullptr);

    GlyphName name() const { return name_; }
    qreal glyphSize() const { return size_; }
    const VDColor& color() const { return color_; }
    // Stroke width in logical pixels.
    qreal lineWidth() const { return 1.6 * size_ / 24; }

    void setName(GlyphName name);
    void setGlyphSize(qreal size);
    void setColor(const VDColor& color);

    QSize sizeHint() const override;

    // Draws a glyph of `size` centred in `bounds` as the widget draws itself, for a widget that holds one
    // without a widget of its own.
    static void paint(QPainter& painter, GlyphName name, qreal size, const QRectF& bounds,
                      const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    GlyphName name_;
    qreal size_;
    VDColor color_ = VD::ink;
};

} // namespace tw
