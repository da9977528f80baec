/*
 * Draws a tracked, upper-cased label followed by a row of circular cells. It sizes itself from the
 * label's measured width, so the cells start just after the label.
 */
#include "Verdel/VDBattery.h"

#include "Verdel/KitPainter.h"
#include "Verdel/VDType.h"

#include <QPainter>
#include <QtMath>
#include <algorithm>
#include <cmath>

namespace tw {

namespace {
// Cells are 6-point circles 3 points apart. The label is followed by labelPadding and then spacing
// before the first cell.
constexpr qreal cellSide = 6;
constexpr qreal spacing = 3;
constexpr qreal labelPadding = 3;
} // namespace

VDBattery::VDBattery(const QString& label, const QString& name, std::int64_t percent, QWidget* parent)
    : QWidget(parent), label_(label.toUpper()), name_(name), percent_(percent) {
    installKitAccessibility();
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    followAppearance(this);
}

// For example, 49 gives 2.45, so 2 cells; 50 gives 2.5, so 3; 110 gives 5.5, rounded to 6 and
// clamped to 5; any negative value gives 0.
int VDBattery::filledCells(std::int64_t percent) {
    const double cells = std::round(double(percent) / 20.0);
    return int(std::clamp(cells, 0.0, double(cellCount)));
}

// Not clamped. filledCells limits what is drawn, while the accessible label reports the stored
// number, so 130 reads as 130 percent.
void VDBattery::setPercent(std::int64_t percent) {
    percent_ = percent;
    update();
}

qreal VDBattery::labelWidth() const {
    return KitPainter::textWidth(label_, VDType(VDType::monoSmall).trackedFont());
}

QRectF VDBattery::cellRect(int index) const {
    const qreal left = labelWidth() + labelPadding + spacing;
    return QRectF(left + index * (cellSide + spacing), (height() - cellSide) / 2, cellSide, cellSide);
}

// Width is labelWidth + 6 + 5 × 6 + 4 × 3, so a 20-point label gives 68, exactly the right edge of
// cell 4 from cellRect.
QSize VDBattery::sizeHint() const {
    const qreal width =
        labelWidth() + labelPadding + spacing + cellCount * cellSide + (cellCount - 1) * spacing;
    const qreal height = std::max(cellSide, KitPainter::lineHeight(VDType(VDType::monoSmall).trackedFont()));
    return QSize(qCeil(width), qCeil(height));
}

QString VDBattery::accessibleLabel() const {
    return tr("%1, %2 percent").arg(name_).arg(qint64(percent_));
}

void VDBattery::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppearanceName appearance = Appearance::of(this);
    KitPainter::text(painter, QRectF(0, 0, labelWidth() + 1, height()), label_,
                     VDType(VDType::monoSmall).trackedFont(), VD::inkMuted.resolve(appearance));
    const int filled = filledCells(percent_);
    for (int i = 0; i < cellCount; ++i) {
        QPainterPath cell;
        if (i < filled) {
            cell.addEllipse(cellRect(i));
            KitPainter::fill(painter, cell, VD::ink.resolve(appearance));
        } else {
            cell.addEllipse(cellRect(i).adjusted(0.5, 0.5, -0.5, -0.5));
            KitPainter::ring(painter, cell, VD::inkMuted.resolve(appearance));
        }
    }
}

} // namespace tw
