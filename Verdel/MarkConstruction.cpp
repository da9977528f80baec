/*
 * Draws a mark's construction sheet: a faint grid, a dashed outline of the rounded square and its
 * nine circles, the filled mark with its accent disc, and three labelled callouts with leader
 * lines. All drawing is in design units, scaled uniformly and centred in the target rectangle.
 * draw is static and paints into any painter with any appearance, and the widget's paint event
 * calls it with its own rect and appearance.
 */
#include "Verdel/MarkConstruction.h"

#include "Verdel/ContinuousCorners.h"
#include "Verdel/VDColor.h"
#include "Verdel/VDKitFonts.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace tw {

namespace {

// The callout labels: GeistMono-Medium at 5.4 units with 0.65 tracking. Font sizes are whole pixels,
// so the text is set ten times larger and drawn at a tenth.
constexpr int labelPixels = 54;
// Brings the 54-pixel font back down to 5.4 units.
constexpr qreal labelScale = 0.1;
// The tracking is set tenfold along with the font, so it draws as 0.65 units at a tenth.
constexpr qreal labelTracking = 6.5;

// Each callout runs from a point on the mark to a label anchor at x 112. The anchors sit at
// heights 24, 63 and 100 for every identity.
constexpr std::array<MarkConstruction::Callout, 3> tonwellCallouts{{
    {{67.5, 40}, {112, 24}, "Peak"},
    {{86.5, 60}, {112, 63}, "Level"},
    {{41, 67.5}, {112, 100}, "Grid 3 × 3"},
}};
constexpr std::array<MarkConstruction::Callout, 3> harborliftCallouts{{
    {{86.5, 41}, {112, 24}, "Window"},
    {{86.5, 69.5}, {112, 63}, "Button"},
    {{41, 86.5}, {112, 100}, "Grid 3 × 3"},
}};
constexpr std::array<MarkConstruction::Callout, 3> corvaleCallouts{{
    {{67.5, 38}, {112, 24}, "Lift"},
    {{86.5, 63}, {112, 63}, "U · r 19"},
    {{60, 89.5}, {112, 100}, "Grid 3 × 3"},
}};

// The accent disc's rectangle in design units for each identity; a value outside the switch gives
// an empty rectangle.
QRectF accentElement(VDApp app) {
    switch (app) {
    case VDApp::tonwell:
        return {33.5, 52.5, 15, 15};
    case VDApp::harborlift:
        return {52.5, 52.5, 34, 34};
    case VDApp::corvale:
        return {52.5, 30.5, 15, 15};
    }
    return {};
}

// Scales the colour's existing alpha, so an ink at alpha 0.5 drawn at opacity 0.5 ends at 0.25.
QColor withOpacity(QColor color, qreal opacity) {
    color.setAlphaF(color.alphaF() * opacity);
    return color;
}

// Flat caps end each line at its coordinates instead of running past them.
QPen pen(const QColor& color, qreal width) {
    QPen pen(color, width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    return pen;
}

} // namespace

MarkConstruction::MarkConstruction(VDApp app, QWidget* parent) : QWidget(parent), app_(app) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAccessibleName(QStringLiteral("The %1 mark drawn on its grid").arg(app.name()));
    connect(&Appearance::shared(), &Appearance::changed, this, qOverload<>(&QWidget::update));
}

const std::array<MarkConstruction::Callout, 3>& MarkConstruction::callouts(VDApp app) {
    switch (app) {
    case VDApp::harborlift:
        return harborliftCallouts;
    case VDApp::corvale:
        return corvaleCallouts;
    case VDApp::tonwell:
        break;
    }
    // Tonwell, and any value outside the switch, gets the Tonwell callouts.
    return tonwellCallouts;
}

qreal MarkConstruction::scale(QSizeF size) {
    // The smaller of the two ratios is used so that the whole design fits inside the size without
    // distortion.
    return std::min(size.width() / designWidth, size.height() / designHeight);
}

void MarkConstruction::draw(QPainter& painter, const QRectF& rect, VDApp app, AppearanceName appearance) {
    const qreal s = scale(rect.size());
    // An empty or inverted rectangle gives a scale of 0 or less; nothing is drawn and the painter
    // is left as it was.
    if (s <= 0)
        return;
    const QColor ink = VD::ink.resolve(appearance);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // The leftover space on the roomier axis is split evenly, which centres the scaled design.
    painter.translate(rect.x() + (rect.width() - designWidth * s) / 2,
                      rect.y() + (rect.height() - designHeight * s) / 2);
    painter.scale(s, s);
    painter.setBrush(Qt::NoBrush);

    QPainterPath grid;
    // The lines pass through the centres of the nine construction circles (33.5 + 7.5 = 41, and so
    // on). They run from 8 to 112 down and from 8 to 108 across.
    for (qreal v : {41.0, 60.0, 79.0}) {
        grid.moveTo(v, 8);
        grid.lineTo(v, 112);
        grid.moveTo(8, v);
        grid.lineTo(108, v);
    }
    painter.setPen(pen(withOpacity(ink, 0.34), 0.45));
    painter.drawPath(grid);

    QPainterPath construction = continuousRoundedRect(QRectF(10, 10, 100, 100), 22.5);
    for (qreal x : {33.5, 52.5, 71.5})
        for (qreal y : {33.5, 52.5, 71.5})
            construction.addEllipse(QRectF(x, y, 15, 15));
    QPen dashed = pen(withOpacity(ink, 0.5), 0.45);
    // Qt measures dashes in pen widths: 1.4 units on, 1.4 off.
    dashed.setDashPattern({1.4 / 0.45, 1.4 / 0.45});
    dashed.setDashOffset(0);
    painter.setPen(dashed);
    painter.drawPath(construction);

    painter.setPen(Qt::NoPen);
    painter.setBrush(ink);
    // The mark is drawn under the same translation and scale as the grid, so its path lines up
    // with the grid's design units.
    painter.drawPath(app.markPath());
    painter.setBrush(app.accent().resolve(appearance));
    painter.drawEllipse(accentElement(app));

    const QColor sunk = VD::sunk.resolve(appearance);
    QFont font = VDKitFonts::font(VDKitFonts::names[1], labelPixels);
    font.setLetterSpacing(QFont::AbsoluteSpacing, labelTracking);
    const QFontMetricsF metrics(font);
    for (const Callout& callout : callouts(app)) {
        QPainterPath leader(callout.from);
        // Each leader goes from its point on the mark to x 108 at the label's height, then across
        // to the ring at the anchor.
        leader.lineTo(108, callout.to.y());
        leader.lineTo(callout.to);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(pen(withOpacity(ink, 0.7), 0.5));
        painter.drawPath(leader);

        const QRectF ring(callout.to.x() - 1.5, callout.to.y() - 1.5, 3, 3);
        painter.setPen(Qt::NoPen);
        // The ring is filled in the sunk colour before it is stroked, so the leader's end is
        // covered rather than showing through.
        painter.setBrush(sunk);
        painter.drawEllipse(ring);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(pen(ink, 0.6));
        painter.drawEllipse(ring);

        painter.save();
        // Labels start at x 116, 4 units right of the ring's centre. Inside this scale,
        // coordinates are tenfold, so the 54-pixel text lands at 5.4 units.
        painter.translate(116, callout.to.y());
        painter.scale(labelScale, labelScale);
        painter.setFont(font);
        painter.setPen(ink);
        // The text's vertical centre on the callout's line.
        const qreal baseline = (metrics.ascent() - metrics.descent()) / 2;
        // The callout text is read as UTF-8 and shown in capitals.
        painter.drawText(QPointF(0, baseline), QString::fromUtf8(callout.text).toUpper());
        painter.restore();
    }
    // Matches the save at the start, undoing the translation, scale, hints and brush for the
    // caller.
    painter.restore();
}

void MarkConstruction::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The widget paints the sheet in its own rect with the appearance it sits in.
    draw(painter, QRectF(rect()), app_, Appearance::of(this));
}

} // namespace tw
