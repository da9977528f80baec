#include "Verdel/ContinuousCorners.h"

#include <QtMath>
#include <algorithm>
#include <cmath>

namespace tw {

namespace {

// How far the easing reaches beyond the radius, as a share of the radius.
constexpr qreal smoothing = 0.6;

struct Corner {
    qreal radius;
    qreal extent; // distance from the corner point along each edge where the corner begins
    qreal a, b, c, d;
    qreal arcAngle;     // radians
    qreal tangentAngle; // radians, between the edge and the arc's tangent where the easing hands over
};

// Corner measures after the construction commonly used for smoothed corners: the circular arc shrinks
// from 90 degrees by the smoothing, and two cubics of equal shape lead in and out of it.
Corner measure(qreal radius, qreal maxExtent) {
    qreal s = smoothing;
    qreal extent = (1 + s) * radius;
    if (extent > maxExtent) {
        s = std::max<qreal>(0, maxExtent / radius - 1);
        extent = (1 + s) * radius;
    }
    const qreal arcMeasure = qDegreesToRadians(90 * (1 - s));
    const qreal arcSectionLength = std::sin(arcMeasure / 2) * radius * std::sqrt(2.0);
    const qreal alpha = (qDegreesToRadians(90.0) - arcMeasure) / 2;
    const qreal p3ToP4 = radius * std::tan(alpha / 2);
    const qreal beta = qDegreesToRadians(45 * s);
    const qreal c = p3ToP4 * std::cos(beta);
    const qreal d = c * std::tan(beta);
    const qreal b = (extent - arcSectionLength - c - d) / 3;
    return {radius, extent, 2 * b, b, c, d, arcMeasure, beta};
}

// Adds one corner at `k`, arriving along unit direction `u` and leaving along `v`.
void addCorner(QPainterPath& path, const Corner& m, QPointF k, QPointF u, QPointF v, bool continuous) {
    if (!continuous) {
        constexpr qreal kappa = 0.5522847498;
        const QPointF start = k - m.radius * u;
        const QPointF end = k + m.radius * v;
        path.lineTo(start);
        path.cubicTo(start + kappa * m.radius * u, end - kappa * m.radius * v, end);
        return;
    }
    const qreal p = m.extent;
    const bool eased = m.a + m.c + m.d > 0;
    path.lineTo(k - p * u);
    const QPointF arcStart = k - (p - m.a - m.b - m.c) * u + m.d * v;
    if (eased)
        path.cubicTo(k - (p - m.a) * u, k - (p - m.a - m.b) * u, arcStart);
    const QPointF arcEnd = k - m.d * u + (p - m.a - m.b - m.c) * v;
    if (m.arcAngle > 0) {
        // One cubic for the arc; its tangents turn from the easing's angle to the next one's.
        const qreal handle = 4.0 / 3.0 * std::tan(m.arcAngle / 4) * m.radius;
        const QPointF t0 = std::cos(m.tangentAngle) * u + std::sin(m.tangentAngle) * v;
        const QPointF t1 = std::sin(m.tangentAngle) * u + std::cos(m.tangentAngle) * v;
        path.cubicTo(arcStart + handle * t0, arcEnd - handle * t1, arcEnd);
    }
    if (eased)
        path.cubicTo(k + (p - m.a - m.b) * v, k + (p - m.a) * v, k + p * v);
}

QPainterPath roundedRect(const QRectF& rect, qreal radius, bool continuous) {
    QPainterPath path;
    const QRectF r = rect.normalized();
    const qreal half = std::min(r.width(), r.height()) / 2;
    radius = std::clamp<qreal>(radius, 0, half);
    if (radius <= 0) {
        path.addRect(r);
        return path;
    }
    const Corner m = continuous ? measure(radius, half) : Corner{radius, radius, 0, 0, 0, 0, 0, 0};
    const QPointF right(1, 0), down(0, 1), left(-1, 0), up(0, -1);
    path.moveTo(r.left() + m.extent, r.top());
    addCorner(path, m, r.topRight(), right, down, continuous);
    addCorner(path, m, r.bottomRight(), down, left, continuous);
    addCorner(path, m, r.bottomLeft(), left, up, continuous);
    addCorner(path, m, r.topLeft(), up, right, continuous);
    path.closeSubpath();
    return path;
}

} // namespace

QPainterPath continuousRoundedRect(const QRectF& rect, qreal radius) {
    return roundedRect(rect, radius, true);
}

QPainterPath circularRoundedRect(const QRectF& rect, qreal radius) {
    return roundedRect(rect, radius, false);
}

} // namespace tw
