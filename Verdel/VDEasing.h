/*
 * Builds the cubic Bézier ease-in-out curve on the first call and hands every caller that same
 * instance.
 */
#pragma once

#include <QEasingCurve>

namespace tw {

// The standard ease-in-out timing curve, (0.42, 0, 0.58, 1).
inline const QEasingCurve& standardEaseInOut() {
    // The function-local static is initialised only once.
    static const QEasingCurve curve = [] {
        QEasingCurve c(QEasingCurve::BezierSpline);
        c.addCubicBezierSegment(QPointF(0.42, 0), QPointF(0.58, 1), QPointF(1, 1));
        return c;
    }();
    return curve;
}

} // namespace tw
