#pragma once

#include "Verdel/VDColor.h"

#include <QGraphicsEffect>
#include <optional>

namespace tw {

// Child widgets cannot be clipped by their parent's painting, and a widget mask has hard edges; this
// effect renders a widget with its children and keeps only what lies inside a rounded outline with
// continuous corners, antialiased. An optional border is then drawn over everything, a 1-point line inside
// the outline.
class RoundedClip : public QGraphicsEffect {
public:
    RoundedClip(qreal radius, std::optional<VDColor> border, QObject* parent);

protected:
    void draw(QPainter* painter) override;

private:
    qreal radius_;
    std::optional<VDColor> border_;
};

} // namespace tw
