#pragma once

#include "Verdel/KitAccessible.h"

#include <QWidget>
#include <cstdint>

namespace tw {

// A five-cell battery indicator after a small muted label: one ink cell per 20 percent, rounded to the
// nearest cell; the rest are muted rings. One element for assistive tools: "<name>, <percent> percent".
class VDBattery : public QWidget, public KitAccessibleElement {
    Q_OBJECT
public:
    VDBattery(const QString& label, const QString& name, std::int64_t percent, QWidget* parent = nullptr);

    static constexpr int cellCount = 5;
    // Cells filled for a percentage: percent / 20 rounded half away from zero, kept to 0...5.
    static int filledCells(std::int64_t percent);

    QString label() const { return label_; }
    std::int64_t percent() const { return percent_; }
    void setPercent(std::int64_t percent);
    // Where cell `index` (0 to 4, left to right) is drawn.
    QRectF cellRect(int index) const;

    QSize sizeHint() const override;
    QAccessible::Role accessibleRole() const override { return QAccessible::StaticText; }
    QString accessibleLabel() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal labelWidth() const;

    QString label_;
    QString name_;
    std::int64_t percent_;
};

} // namespace tw
