/*
 * Hosts a single content widget on a sunk, rounded background, with a graphics effect clipping the
 * whole widget, content included, to the same radius.
 */
#include "Verdel/VDWell.h"

#include "Verdel/KitPainter.h"
#include "Verdel/RoundedClip.h"

#include <QPainter>
#include <QVBoxLayout>

namespace tw {

VDWell::VDWell(QWidget* content, QWidget* parent) : QWidget(parent), content_(content) {
    // Translucent so that the area outside the rounded corners stays unpainted.
    setAttribute(Qt::WA_TranslucentBackground);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (content_)
        layout->addWidget(content_);
    // The effect clips children as well, so content cannot paint over the rounded corners.
    setGraphicsEffect(new RoundedClip(radius, std::nullopt, this));
    followAppearance(this);
}

void VDWell::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    KitPainter::fill(painter, KitPainter::roundedRect(rect(), radius, CornerStyle::continuous),
                     VD::sunk.resolve(this));
}

} // namespace tw
