#include "Verdel/VDWell.h"

#include "Verdel/KitPainter.h"

#include <QGraphicsEffect>
#include <QPainter>
#include <QVBoxLayout>

namespace tw {

namespace {

// Child widgets cannot be clipped by their parent's painting, and a widget mask has hard edges; this
// effect renders the well with its children and keeps only what lies inside the rounded outline,
// antialiased.
class RoundedClip : public QGraphicsEffect {
public:
    using QGraphicsEffect::QGraphicsEffect;

protected:
    void draw(QPainter* painter) override {
        QPoint offset;
        const QPixmap source = sourcePixmap(Qt::DeviceCoordinates, &offset, QGraphicsEffect::NoPad);
        if (source.isNull())
            return;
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
            outline.fillPath(KitPainter::roundedRect(sourceBoundingRect(Qt::LogicalCoordinates),
                                                     VDWell::radius, CornerStyle::continuous),
                             Qt::black);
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
    }
};

} // namespace

VDWell::VDWell(QWidget* content, QWidget* parent) : QWidget(parent), content_(content) {
    setAttribute(Qt::WA_TranslucentBackground);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (content_)
        layout->addWidget(content_);
    setGraphicsEffect(new RoundedClip(this));
    followAppearance(this);
}

void VDWell::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    KitPainter::fill(painter, KitPainter::roundedRect(rect(), radius, CornerStyle::continuous),
                     VD::sunk.resolve(this));
}

} // namespace tw
