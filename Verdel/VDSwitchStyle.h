#pragma once

#include "Verdel/Appearance.h"
#include "Verdel/VDColor.h"

#include <QEasingCurve>
#include <QPainterPath>
#include <QRectF>

class QPainter;

namespace tw {

// How a kit switch is drawn, for the switch widget and its native-style twin alike: a 36 x 22 capsule
// track, accent when on and `track` when off, with a 24 x 18 knob 2 points from its edges that travels 8
// points; off, the knob has a lineStrong ring.
class VDSwitchStyle {
public:
    static constexpr QSizeF size{36, 22};
    static constexpr qreal travel = 8;
    static constexpr int durationMs = 150;
    // Ease-out: the cubic Bézier through (0, 0), (0.58, 1) and (1, 1).
    static QEasingCurve easing();

    // `progress` runs from 0 (off) to 1 (on); between them the knob slides and the colours fade.
    static void paint(QPainter& painter, AppearanceName appearance, const QRectF& frame, qreal progress,
                      const VDColor& accent);
    static QRectF knobRect(const QRectF& frame, qreal progress);
    // The capsule a click must land in.
    static QPainterPath hitArea(const QRectF& frame);
};

} // namespace tw
