#pragma once

#include <QPainterPath>
#include <array>
#include <span>

namespace tw {

// How rounded rectangles in a geometry table are drawn: the widget side uses continuous corners, the
// side standing in for the native controls plain circular ones.
enum class CornerStyle { continuous, circular };

// One drawing command of a glyph or mark table.
struct PathCommand {
    enum Kind { move, line, curve, ellipse, roundedRect, close };
    Kind kind;
    // move, line: x, y. curve: x, y, then the first and the second control point. ellipse: x, y, w, h.
    // roundedRect: x, y, w, h, r.
    std::array<double, 6> v{};
};

// Applies the commands in order to `path`.
void appendCommands(QPainterPath& path, std::span<const PathCommand> commands, CornerStyle corners);
QPainterPath buildPath(std::span<const PathCommand> commands, CornerStyle corners);

// Short forms for writing tables.
namespace cmd {
constexpr PathCommand M(double x, double y) {
    return {PathCommand::move, {x, y}};
}
constexpr PathCommand L(double x, double y) {
    return {PathCommand::line, {x, y}};
}
// Curve to (x, y) via (a, b) and (c, d).
constexpr PathCommand C(double x, double y, double a, double b, double c, double d) {
    return {PathCommand::curve, {x, y, a, b, c, d}};
}
constexpr PathCommand E(double x, double y, double w, double h) {
    return {PathCommand::ellipse, {x, y, w, h}};
}
constexpr PathCommand R(double x, double y, double w, double h, double r) {
    return {PathCommand::roundedRect, {x, y, w, h, r}};
}
constexpr PathCommand Z() {
    return {PathCommand::close, {}};
}
} // namespace cmd

} // namespace tw
