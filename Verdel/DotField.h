#pragma once

#include "Verdel/DotFieldLayout.h"
#include "Verdel/KitAccessible.h"
#include "Verdel/VDApp.h"

#include <QPainterPath>
#include <QSizeF>
#include <QWidget>
#include <vector>

namespace tw {

// The decorative pattern of the full-colour screens: the rectangles of `layout` as rounded dots and
// bars in the identity's darker loud shade, filled as one path. Fixed to its size; hidden from
// assistive tools.
class DotField : public QWidget {
    Q_OBJECT
public:
    using Zone = DotFieldZone;

    DotField(VDApp app, QSizeF size, double cell, std::uint32_t seed, double density, double ramp,
             double margin, std::vector<Zone> calm, QWidget* parent = nullptr);

    static std::vector<DotFieldRect> layout(QSizeF size, double cell, std::uint32_t seed, double density,
                                            double ramp, double margin, std::span<const Zone> calm);
    // The dot colour of an identity.
    static const VDColor& dotColor(VDApp app);
    // Every rectangle as a rounded rectangle of corner 0.3 x cell, continuous corners.
    static QPainterPath path(const std::vector<DotFieldRect>& rects, double cell);

    VDApp app() const { return app_; }
    const std::vector<DotFieldRect>& rects() const { return rects_; }
    const QPainterPath& dots() const { return path_; }

    // A new size lays the field out again; the widget keeps it as its fixed size.
    void setFieldSize(QSizeF size);
    // Replaces the calm zones and lays the field out again.
    void setCalm(std::vector<Zone> calm);
    QSizeF fieldSize() const { return size_; }
    // The whole field's opacity, for a screen that fades it in.
    void setOpacity(qreal opacity);
    qreal opacity() const { return opacity_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void relayout();

    VDApp app_;
    QSizeF size_;
    double cell_;
    std::uint32_t seed_;
    double density_;
    double ramp_;
    double margin_;
    std::vector<Zone> calm_;
    std::vector<DotFieldRect> rects_;
    QPainterPath path_;
    qreal opacity_ = 1;
};

} // namespace tw
