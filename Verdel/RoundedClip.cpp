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
    // The pixmap holds device pixels at the target's ratio, while `offset` and the world transform
    // are in points: image and mask keep that ratio, so that both are drawn at their size in points.
    QImage image = source.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Composition applies only where something is drawn, so the outline is drawn into a mask of
    // the whole image first and the mask laid over it.
    QImage mask(image.size(), QImage::Format_ARGB32_Premultiplied);
    mask.setDevicePixelRatio(image.devicePixelRatio());
    mask.fill(Qt::transparent);
    {
        QPainter outline(&mask);
        outline.setRenderHint(QPainter::Antialiasing);
        outline.translate(-offset);
        outline.setTransform(painter->worldTransform(), true);
        outline.fillPath(KitPainter::roundedRect(bounds, radius_, CornerStyle::continuous), Qt::black);
    }
    {
        QPainter clip(&image);
        clip.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        clip.drawImage(0, 0, mask);
    }
    painter->save();
    painter->setWorldTransform(QTransform());
    painter->drawImage(offset, image);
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
