#pragma once

#include "Verdel/PathCommand.h"
#include "Verdel/VDApp.h"

#include <QPainterPath>
#include <QRectF>
#include <span>

namespace tw {

// The identities' marks in their design space: the drawing box is the square 28..92, centred on
// (60, 60), y down. One table serves the widget side and the native-control side.
namespace MarkGeometry {

inline constexpr QRectF drawingBox{28, 28, 64, 64};
// The stroked part's pen.
inline constexpr qreal strokeWidth = 15;
inline constexpr qreal strokeMiterLimit = 10;

std::span<const PathCommand> fillCommands(VDApp app);
// The centre line of the stroked part; empty when the mark has none.
std::span<const PathCommand> strokeCommands(VDApp app);

// The filled part.
QPainterPath fill(VDApp app, CornerStyle corners = CornerStyle::continuous);
// The centre line of the stroked part.
QPainterPath stroke(VDApp app);
// The filled part plus the outline of the stroked part: one path for the non-zero winding rule.
QPainterPath markPath(VDApp app, CornerStyle corners = CornerStyle::continuous);

} // namespace MarkGeometry

// A mark fitted into a rectangle: the drawing box fills the shorter side, centred.
struct MarkShape {
    VDApp app;
    QPainterPath path(const QRectF& rect) const;
};

} // namespace tw
