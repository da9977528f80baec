#pragma once

#include "Shared/DeviceIcon.h"
#include "Verdel/PathCommand.h"

#include <QColor>
#include <QIcon>
#include <QPainterPath>
#include <QRectF>
#include <array>
#include <optional>
#include <span>
#include <string_view>

namespace tw {

// The kit's 41 line glyphs, paths in a 24-unit box (origin top left, y down) that are stroked when drawn.
class GlyphName {
public:
    enum Value {
        apps,
        arrow,
        buds,
        call,
        check,
        chevrons,
        clock,
        close,
        cmd,
        cursor,
        dock,
        dots,
        download,
        eye,
        flag,
        gear,
        globe,
        head,
        info,
        key,
        levels,
        mic,
        minus,
        mute,
        note,
        play,
        playpause,
        plus,
        power,
        refresh,
        search,
        share,
        sliders,
        spark,
        speaker,
        terminal,
        undo,
        volume,
        warning,
        wifi,
        wins
    };
    static constexpr int count = 41;
    static const std::array<Value, count>& allCases();

    constexpr GlyphName(Value value) : value_(value) {}
    constexpr operator Value() const { return value_; }

    // Exact, case-sensitive.
    static std::optional<GlyphName> fromRawValue(std::string_view raw);
    // The picture of a saved device.
    static GlyphName of(DeviceIcon icon);
    std::string_view rawValue() const;

    // The glyph's commands; the one table behind this and VDKitGlyph.
    std::span<const PathCommand> commands() const;
    // Built afresh on every request, with continuous corners.
    QPainterPath path() const;

    // The glyph stroked in `color` with `lineWidth` in glyph units, painting at any size and pixel ratio;
    // a template image takes its colour from the appearance instead.
    QIcon image(qreal size, const QColor& color, bool isTemplate, qreal lineWidth) const;

private:
    Value value_;
};

// A glyph fitted into a rectangle: scaled uniformly to the shorter side and centred.
struct GlyphShape {
    GlyphName name;
    QPainterPath path(const QRectF& rect) const;
};

// Scales `path` from a square box of side `box` centred on `centre` so that the box fills the shorter
// side of `rect`, centred.
QPainterPath fitPath(const QPainterPath& path, const QRectF& rect, qreal box, QPointF centre);

} // namespace tw
