#pragma once

#include "Verdel/Appearance.h"
#include "Verdel/GlyphName.h"
#include "Verdel/PathCommand.h"
#include "Verdel/VDApp.h"
#include "Verdel/VDColor.h"

#include <QFont>
#include <QPainterPath>
#include <QRectF>
#include <QString>
#include <optional>

class QPainter;
class QWidget;

namespace tw {

// The drawing every kit view is made of, shared by the widgets and their native-style twins so that
// the kit is drawn once. Lengths are logical pixels (the kit's points).
namespace KitPainter {

// Opacity of a disabled kit view.
inline constexpr qreal disabledOpacity = 0.4;

QPainterPath capsule(const QRectF& rect);
QPainterPath roundedRect(const QRectF& rect, qreal radius, CornerStyle corners);
// A 1-point stroke inside the edge of a shape: `shape` is the shape built on its rectangle inset by 0.5.
void ring(QPainter& painter, const QPainterPath& shape, const QColor& color);
void fill(QPainter& painter, const QPainterPath& shape, const QColor& color);
// `roundedRect` filled, or ringed inside its edge, as `fill` and `ring` draw them. On whole pixels at a
// whole scale the corners are copied from a drawing kept for their look and the straight sides filled.
void fillRounded(QPainter& painter, const QRectF& rect, qreal radius, CornerStyle corners,
                 const QColor& color);
void ringRounded(QPainter& painter, const QRectF& rect, qreal radius, CornerStyle corners,
                 const QColor& color);

// A glyph fitted into `box`, stroked `lineWidth` glyph units wide with round caps and joins; the
// native-style twins draw its rounded rectangles with circular corners.
void glyph(QPainter& painter, GlyphName name, const QRectF& box, const QColor& color, qreal lineWidth = 1.6,
           CornerStyle corners = CornerStyle::continuous);

// One line of text, vertically centred in `rect`, truncated with an ellipsis when it does not fit.
void text(QPainter& painter, const QRectF& rect, const QString& string, const QFont& font,
          const QColor& color, Qt::Alignment alignment = Qt::AlignLeft);
qreal textWidth(const QString& string, const QFont& font);
qreal lineHeight(const QFont& font);

// Resolves a colour in the appearance and multiplies its alpha.
QColor color(const VDColor& color, AppearanceName appearance, qreal opacity = 1);

// Round glyph disc: accent fill and onAccent glyph when on, a lineStrong ring and an ink glyph when off.
void disc(QPainter& painter, AppearanceName appearance, const QRectF& frame, GlyphName name, qreal glyphSize,
          bool on, const VDColor& accent, const VDColor& onAccent,
          CornerStyle corners = CornerStyle::continuous);

// The panel's body: surface fill and a lineStrong ring, radius 22. The widget side fills its bounds and
// rings inside the edge; the native-style side fills and strokes its bounds inset by 0.5.
void panelBody(QPainter& painter, AppearanceName appearance, const QRectF& bounds, CornerStyle corners);

// The hairline of a panel separator: 1 point of `line`, 8 points in from each side, 5 points down.
void separatorLine(QPainter& painter, AppearanceName appearance, const QRectF& bounds);

// A menu row's highlight and glyph; returns where its title starts.
qreal menuRowChrome(QPainter& painter, AppearanceName appearance, const QRectF& bounds,
                    std::optional<GlyphName> glyph, bool highlighted, CornerStyle corners);
inline constexpr qreal menuRowPadding = 8;

// An icon button: a chip circle while hovered and the glyph at 0.58 of the side in inkMuted.
void iconButton(QPainter& painter, AppearanceName appearance, const QRectF& frame, GlyphName name, bool hover,
                CornerStyle corners = CornerStyle::continuous);

} // namespace KitPainter

// Repaints a kit widget whenever the process's appearance changes.
void followAppearance(QWidget* widget);

// Marks a container that, while disabled, draws everything in it dimmed as one layer.
void dimAsOneLayer(QWidget* container);
// The opacity a kit view draws itself at: 1 while enabled, `KitPainter::disabledOpacity` while disabled,
// and 1 again inside a disabled container that dims as one layer, so that nothing is dimmed twice.
qreal ownOpacity(const QWidget* widget);

} // namespace tw
