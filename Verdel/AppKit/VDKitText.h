#pragma once

#include "Verdel/AppKit/VDKitMark.h"
#include "Verdel/Appearance.h"
#include "Verdel/VDApp.h"
#include "Verdel/VDColor.h"

#include <QFont>
#include <QPainterPath>
#include <QRectF>
#include <QSizeF>
#include <QString>

class QPainter;

namespace tw {

// A run of text for the native-style views: its font, colour, letter spacing (points) and alignment;
// it wraps at word boundaries.
struct VDKitText {
    QString string;
    QFont font;
    VDColor color = VD::ink;
    qreal kern = 0;
    Qt::Alignment alignment = Qt::AlignLeft;

    // The font with the letter spacing applied.
    QFont attributedFont() const;
    // The bounding size within a 10000 x 10000 area, rounded up.
    QSizeF size() const;
    // Drawn from the top of `rect`, wrapped to its width.
    void draw(QPainter& painter, const QRectF& rect, AppearanceName appearance) const;
};

// An identity as the native-style views take it: display name, mark, accent and the colour drawn on it.
struct VDKitApp {
    QString name;
    VDKitMark mark;
    VDColor color;
    VDColor onColor;

    static VDKitApp from(VDApp app) { return {app.name(), VDKitMark(app), app.accent(), app.onAccent()}; }
};

// Draws a mark, given as its filled part and the centre line of its stroked part in the mark design
// space, into `rect`: the fill in the painter's brush, the stroke 15 wide with round caps in the pen's
// colour.
void vdMark(QPainter& painter, const QPainterPath& fill, const QPainterPath& stroke, const QRectF& rect);

} // namespace tw
