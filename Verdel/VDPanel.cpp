#include "Verdel/VDPanel.h"

#include "Verdel/KitPainter.h"
#include "Verdel/KitText.h"
#include "Verdel/MarkGeometry.h"

#include <QBoxLayout>
#include <QPainter>

namespace tw {

VDPanel::VDPanel(qreal width, const QList<QWidget*>& content, QWidget* parent)
    : QWidget(parent), width_(width), layout_(new QVBoxLayout(this)) {
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedWidth(qRound(width));
    layout_->setContentsMargins(8, 8, 8, 8);
    layout_->setSpacing(0);
    for (QWidget* widget : content)
        add(widget);
    followAppearance(this);
}

void VDPanel::add(QWidget* content) {
    // A widget that cannot grow keeps its width at the leading edge, as in a leading-aligned stack.
    const bool grows = content->sizePolicy().horizontalPolicy() & QSizePolicy::GrowFlag;
    layout_->addWidget(content, 0, grows ? Qt::Alignment() : Qt::AlignLeft);
}

void VDPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    KitPainter::panelBody(painter, Appearance::of(this), rect(), CornerStyle::continuous);
}

VDPanelHeader::VDPanelHeader(VDApp app, QWidget* accessory, QWidget* parent)
    : QWidget(parent), app_(app), name_(new KitText(app.name(), VDType::textStrong, VD::ink, this)),
      accessory_(accessory) {
    setAttribute(Qt::WA_TranslucentBackground);
    auto* layout = new QHBoxLayout(this);
    // The mark is drawn in the left margin: 8 of padding, 18 of mark, 8 of spacing.
    layout->setContentsMargins(8 + 18 + 8, 4, 8, 6);
    layout->setSpacing(8);
    layout->addWidget(name_);
    // Spacers take no spacing of their own: 8 + 8 + 8 between the name and the accessory at the least.
    layout->addSpacerItem(new QSpacerItem(16, 18, QSizePolicy::MinimumExpanding, QSizePolicy::Minimum));
    if (accessory_)
        layout->addWidget(accessory_);
    name_->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    followAppearance(this);
}

QRectF VDPanelHeader::markRect() const {
    const qreal middle = 4 + (height() - 4 - 6) / 2.0;
    return QRectF(8, middle - 9, 18, 18);
}

void VDPanelHeader::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(VD::ink.resolve(this));
    painter.drawPath(MarkShape{app_}.path(markRect()));
}

VDPanelSeparator::VDPanelSeparator(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedHeight(11);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    followAppearance(this);
}

void VDPanelSeparator::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    KitPainter::separatorLine(painter, Appearance::of(this), rect());
}

} // namespace tw
