/*
 * Replays a table of path commands onto a QPainterPath, one Qt call per command, and draws rounded
 * rectangles in the requested corner style.
 */
#include "Verdel/PathCommand.h"

#include "Verdel/ContinuousCorners.h"

namespace tw {

void appendCommands(QPainterPath& path, std::span<const PathCommand> commands, CornerStyle corners) {
    for (const PathCommand& c : commands) {
        const auto& v = c.v;
        switch (c.kind) {
        case PathCommand::move:
            path.moveTo(v[0], v[1]);
            break;
        case PathCommand::line:
            path.lineTo(v[0], v[1]);
            break;
        case PathCommand::curve:
            // Tables keep the end point first, while Qt wants the control points first. So C(60,
            // 82, 41, 73.4934, 49.5066, 82) becomes cubicTo((41, 73.4934), (49.5066, 82), (60,
            // 82)).
            path.cubicTo(v[2], v[3], v[4], v[5], v[0], v[1]);
            break;
        case PathCommand::ellipse:
            path.addEllipse(QRectF(v[0], v[1], v[2], v[3]));
            break;
        case PathCommand::roundedRect: {
            const QRectF rect(v[0], v[1], v[2], v[3]);
            path.addPath(corners == CornerStyle::continuous ? continuousRoundedRect(rect, v[4])
                                                            : circularRoundedRect(rect, v[4]));
            break;
        }
        case PathCommand::close:
            path.closeSubpath();
            break;
        }
    }
}

// The new path has Qt's default odd-even rule, so callers that need non-zero set it themselves.
QPainterPath buildPath(std::span<const PathCommand> commands, CornerStyle corners) {
    QPainterPath path;
    appendCommands(path, commands, corners);
    return path;
}

} // namespace tw
