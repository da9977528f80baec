#include "Verdel/RoundedClip.h"

#include "Verdel/KitPainter.h"

#include <QPainter>
#include <QWidget>

namespace tw {

RoundedClip::RoundedClip(qreal radius, std::optional<VDColor> border, QObject* parent)
    : QGraphicsEffect(parent), radius_(radius), border_(border) {}

void RoundedClip::draw(QPainter* painter) {
    QPoint offset;
    const QPixmap source = sourcePixmap(Qt::DeviceCoordinates, &offset, QGraphicsEffect::NoPad);
    if (source.isNull())
        return;
    const QRectF bounds = sourceBoundingRect(Qt::LogicalCoordinates);
    // The raster engine clips to a path with antialiased edges: the pixmap is drawn once through the
    // outline, with no image copies, masks or composition of the whole box.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setClipPath(KitPainter::roundedRect(bounds, radius_, CornerStyle::continuous),
                         Qt::IntersectClip);
    painter->setWorldTransform(QTransform());
    painter->drawPixmap(offset, source);
    painter->restore();
    if (border_) {
        const auto* widget = qobject_cast<const QWidget*>(parent());
        const AppearanceName appearance = widget ? Appearance::of(widget) : Appearance::shared().name();
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        KitPainter::ring(*painter,
                         KitPainter::roundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), radius_ - 0.5,
                                                 CornerStyle::continuous),
                         border_->resolve(appearance));
        painter->restore();
    }
}

} // namespace tw
