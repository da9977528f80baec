#pragma once

#include <QPainterPath>
#include <QRectF>

namespace tw {

// A rounded rectangle with "continuous" corners: each corner eases out of the straight edge through a
// cubic, follows a shorter circular arc and eases into the next edge, so the curvature has no jump where
// edge and arc meet. The easing reaches 1.6 times the radius along each edge and is reduced where the
// rectangle is too small for it; a radius of half the shorter side gives exact half-circle ends.
// The outline runs clockwise on screen, starting on the top edge.
QPainterPath continuousRoundedRect(const QRectF& rect, qreal radius);

// The same rectangle with plain circular corners, in the same direction.
QPainterPath circularRoundedRect(const QRectF& rect, qreal radius);

} // namespace tw
