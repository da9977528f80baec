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
        QImage image = source.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(1);
        const QTransform toDevice = painter->worldTransform();
        {
            QPainter mask(&image);
            mask.setRenderHint(QPainter::Antialiasing);
            mask.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            mask.translate(-offset);
            mask.setTransform(toDevice, true);
            mask.fillPath(KitPainter::roundedRect(sourceBoundingRect(Qt::LogicalCoordinates), VDWell::radius,
                                                  CornerStyle::continuous),
                          Qt::black);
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
