/*
 * Draws the kit switch for any progress between off and on, and supplies the geometry and timing
 * the switch widget uses. The widget animates a progress value and hands it to paint each frame;
 * knobRect places the knob along its travel, hitArea gives the capsule clicks must land in, and
 * easing gives the slide's curve.
 */
#include "Verdel/VDSwitchStyle.h"

#include "Verdel/KitPainter.h"

#include <QPainter>
#include <algorithm>

namespace tw {

namespace {

// Linear blend of each channel, alpha included, in floating point: t 0 gives `from`, t 1 gives
// `to`, t 0.5 the midpoint.
QColor mix(const QColor& from, const QColor& to, qreal t) {
    const auto lerp = [t](float a, float b) { return float(a + (b - a) * t); };
    return QColor::fromRgbF(lerp(from.redF(), to.redF()), lerp(from.greenF(), to.greenF()),
                            lerp(from.blueF(), to.blueF()), lerp(from.alphaF(), to.alphaF()));
}

} // namespace

QEasingCurve VDSwitchStyle::easing() {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
    return curve;
}

QRectF VDSwitchStyle::knobRect(const QRectF& frame, qreal progress) {
    // The knob's free run: the frame width minus a 2-point inset on each side minus the 24-point
    // knob, so a 36-wide frame gives 36 - 4 - 24 = 8, matching the declared travel.
    const qreal travel = frame.width() - 2 * 2 - 24;
    return QRectF(frame.left() + 2 + travel * progress, frame.top() + 2, 24, frame.height() - 4);
}

QPainterPath VDSwitchStyle::hitArea(const QRectF& frame) {
    return KitPainter::capsule(frame);
}

void VDSwitchStyle::paint(QPainter& painter, AppearanceName appearance, const QRectF& frame, qreal progress,
                          const VDColor& accent) {
    // Clamped so that an overshooting value cannot push the knob outside the track or over-mix the
    // colours.
    progress = std::clamp<qreal>(progress, 0, 1);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    KitPainter::fill(painter, KitPainter::capsule(frame),
                     mix(VD::track.resolve(appearance), accent.resolve(appearance), progress));
    const QRectF knob = knobRect(frame, progress);
    KitPainter::fill(painter, KitPainter::capsule(knob), VD::knob.resolve(appearance));
    // The ring shows only short of fully on, with 1 - progress handed to KitPainter::color, so at
    // progress 1 no ring is drawn at all.
    if (progress < 1)
        KitPainter::ring(painter, KitPainter::capsule(knob.adjusted(0.5, 0.5, -0.5, -0.5)),
                         KitPainter::color(VD::lineStrong, appearance, 1 - progress));
    painter.restore();
}

} // namespace tw
