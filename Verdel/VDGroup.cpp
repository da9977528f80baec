#include "Verdel/VDGroup.h"

#include "Verdel/KitPainter.h"
#include "Verdel/RoundedClip.h"

#include <QPainter>
#include <QVBoxLayout>

namespace tw {

VDGroup::VDGroup(const QList<QWidget*>& content, QWidget* parent) : QWidget(parent), content_(content) {
    setAttribute(Qt::WA_TranslucentBackground);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    for (QWidget* child : content_)
        column->addWidget(child);
    // The border goes over the rows, so that a row's highlight never covers it.
    setGraphicsEffect(new RoundedClip(radius, VD::line, this));
    followAppearance(this);
}

void VDGroup::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    KitPainter::fill(painter, KitPainter::roundedRect(rect(), radius, CornerStyle::continuous),
                     VD::surface.resolve(this));
}

} // namespace tw
