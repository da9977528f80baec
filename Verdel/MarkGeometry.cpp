/*
 * Turns each identity's mark, stored as tables of path commands, into painter paths. A mark has a
 * filled part and, for corvale, a centre line stroked with a 15-point pen. markPath merges the two
 * into one outline for the non-zero rule, and MarkShape fits that outline into a rectangle.
 */
#include "Verdel/MarkGeometry.h"

#include "Verdel/GlyphName.h"

#include <QPainterPathStroker>
#include <array>

namespace tw {

namespace {

using namespace cmd;

constexpr PathCommand tonwellFill[] = {E(33.5, 52.5, 15, 15), R(52.5, 33.5, 15, 53, 7.5),
                                       R(71.5, 43, 15, 34, 7.5)};
constexpr PathCommand harborliftFill[] = {R(33.5, 33.5, 15, 53, 7.5), R(52.5, 33.5, 34, 15, 7.5),
                                          E(52.5, 52.5, 34, 34)};
constexpr PathCommand corvaleFill[] = {E(52.5, 30.5, 15, 15)};
constexpr PathCommand corvaleStroke[] = {M(41, 48), L(41, 63), C(60, 82, 41, 73.4934, 49.5066, 82),
                                         C(79, 63, 70.4934, 82, 79, 73.4934), L(79, 48)};

// A mark's two command lists. An empty stroke span means the mark has no stroked part.
struct Entry {
    std::span<const PathCommand> fill;
    std::span<const PathCommand> stroke;
};

// Indexed directly by the VDApp value, so the rows must stay in the enum's order: tonwell,
// harborlift, corvale.
constexpr std::array<Entry, 3> table{{
    {tonwellFill, {}},
    {harborliftFill, {}},
    {corvaleFill, corvaleStroke},
}};

} // namespace

namespace MarkGeometry {

std::span<const PathCommand> fillCommands(VDApp app) {
    return table[app].fill;
}

std::span<const PathCommand> strokeCommands(VDApp app) {
    return table[app].stroke;
}

QPainterPath fill(VDApp app, CornerStyle corners) {
    QPainterPath path = buildPath(fillCommands(app), corners);
    path.setFillRule(Qt::WindingFill);
    return path;
}

QPainterPath stroke(VDApp app) {
    return buildPath(strokeCommands(app), CornerStyle::continuous);
}

// The stroker turns the centre line into its outline. The winding rule then makes that outline and
// the filled part add up wherever they overlap, rather than cancel.
QPainterPath markPath(VDApp app, CornerStyle corners) {
    QPainterPath path = fill(app, corners);
    if (!strokeCommands(app).empty()) {
        QPainterPathStroker stroker;
        stroker.setWidth(strokeWidth);
        stroker.setCapStyle(Qt::RoundCap);
        stroker.setJoinStyle(Qt::MiterJoin);
        stroker.setMiterLimit(strokeMiterLimit);
        path.addPath(stroker.createStroke(stroke(app)));
    }
    path.setFillRule(Qt::WindingFill);
    return path;
}

} // namespace MarkGeometry

// 64 and (60, 60) are drawingBox's side and centre.
QPainterPath MarkShape::path(const QRectF& rect) const {
    return fitPath(app.markPath(), rect, 64, {60, 60});
}

} // namespace tw
