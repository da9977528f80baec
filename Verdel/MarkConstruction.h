#pragma once

#include "Verdel/Appearance.h"
#include "Verdel/VDApp.h"

#include <QPointF>
#include <QString>
#include <QWidget>
#include <array>

class QPainter;

namespace tw {

// An identity's mark as a small technical drawing: grid, construction circles, the mark with its
// accent element, and three labelled callouts. Drawn in a 160 x 120 design space fitted into whatever
// rectangle it is given; one accessible element.
class MarkConstruction : public QWidget {
    Q_OBJECT
public:
    // A label's leader starts at `from` (on the mark's outline) and ends in a ring at `to`.
    struct Callout {
        QPointF from;
        QPointF to;
        const char* text;
    };
    static constexpr qreal designWidth = 160;
    static constexpr qreal designHeight = 120;

    explicit MarkConstruction(VDApp app, QWidget* parent = nullptr);

    VDApp app() const { return app_; }
    static const std::array<Callout, 3>& callouts(VDApp app);
    // The scale at which the design space fits `size`.
    static qreal scale(QSizeF size);

    // The drawing, into `rect`, in the colours of `appearance`.
    static void draw(QPainter& painter, const QRectF& rect, VDApp app, AppearanceName appearance);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    VDApp app_;
};

} // namespace tw
