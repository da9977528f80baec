/*
 * A widget that keeps a dot-field layout and its painted path in step with its size, calm zones
 * and opacity. Every change to the size or the zones goes through relayout(), which recomputes the
 * rectangles, rebuilds the single path, fixes the widget's size and repaints. Opacity changes only
 * repaint. Painting centres the pattern in the widget's rounded-up frame and fills it in the
 * identity's dot colour, resolved for this widget.
 */
#include "Verdel/DotField.h"

#include "Verdel/ContinuousCorners.h"
#include "Verdel/KitPainter.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace tw {

DotField::DotField(VDApp app, QSizeF size, double cell, std::uint32_t seed, double density, double ramp,
                   double margin, std::vector<Zone> calm, QWidget* parent)
    : QWidget(parent), app_(app), size_(size), cell_(cell), seed_(seed), density_(density), ramp_(ramp),
      margin_(margin), calm_(std::move(calm)) {
    hideFromAccessibility(this);
    // Translucent and transparent for the mouse, so whatever lies beneath shows through the gaps
    // and receives every click.
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    relayout();
}

std::vector<DotFieldRect> DotField::layout(QSizeF size, double cell, std::uint32_t seed, double density,
                                           double ramp, double margin, std::span<const Zone> calm) {
    return dotFieldLayout({size.width(), size.height()}, cell, seed, density, ramp, margin, calm);
}

const VDColor& DotField::dotColor(VDApp app) {
    switch (app) {
    case VDApp::harborlift:
        return VD::loudIndigoDot;
    case VDApp::corvale:
        return VD::loudTealDot;
    case VDApp::tonwell:
        break;
    }
    // tonwell falls through to coral, as does any value the switch does not name.
    return VD::loudCoralDot;
}

QPainterPath DotField::path(const std::vector<DotFieldRect>& rects, double cell) {
    QPainterPath path;
    // Winding fill keeps any overlap between shapes filled, where odd-even filling would leave
    // holes.
    path.setFillRule(Qt::WindingFill);
    for (const DotFieldRect& r : rects)
        path.addPath(continuousRoundedRect(QRectF(r.x, r.y, r.width, r.height), 0.3 * cell));
    return path;
}

void DotField::setFieldSize(QSizeF size) {
    if (size == size_)
        return;
    size_ = size;
    relayout();
}

void DotField::setCalm(std::vector<Zone> calm) {
    // Unlike setFieldSize there is no equality check, so every call lays the field out again.
    calm_ = std::move(calm);
    relayout();
}

void DotField::setOpacity(qreal opacity) {
    if (opacity == opacity_)
        return;
    opacity_ = opacity;
    update();
}

void DotField::relayout() {
    rects_ = layout(size_, cell_, seed_, density_, ramp_, margin_, calm_);
    path_ = path(rects_, cell_);
    setFixedSize(sizeHint());
    update();
}

QSize DotField::sizeHint() const {
    // A size that is not finite draws nothing and takes no room.
    if (!std::isfinite(size_.width()) || !std::isfinite(size_.height()))
        return QSize(0, 0);
    // Example: a 100.4 by 50 field gives a 101 by 50 widget; a negative side gives 0.
    return QSize(int(std::ceil(std::max(0.0, size_.width()))), int(std::ceil(std::max(0.0, size_.height()))));
}

void DotField::paintEvent(QPaintEvent*) {
    if (path_.isEmpty() || opacity_ <= 0)
        return;
    QPainter painter(this);
    painter.setOpacity(opacity_);
    painter.setRenderHint(QPainter::Antialiasing);
    // The frame is the field's size rounded up; the pattern stays centred in it.
    const QSizeF frame = sizeHint();
    // For a 100.4-wide field in a 101-wide frame, the pattern shifts right by 0.3, splitting the
    // leftover evenly.
    painter.translate((frame.width() - size_.width()) / 2, (frame.height() - size_.height()) / 2);
    KitPainter::fill(painter, path_, dotColor(app_).resolve(this));
}

} // namespace tw
