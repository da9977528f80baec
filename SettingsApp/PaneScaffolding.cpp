#include "PaneScaffolding.h"

#include "Verdel/VDLabel.h"

#include <QVBoxLayout>

namespace tw {

PaneStack::PaneStack(QWidget* parent) : QWidget(parent), layout_(new QVBoxLayout(this)) {
    layout_->setContentsMargins(0, topPadding, 0, 0);
    layout_->setSpacing(spacing);
    layout_->setAlignment(Qt::AlignTop);
}

void PaneStack::add(QWidget* row) {
    layout_->addWidget(row);
}

GroupLabel::GroupLabel(const QString& text, QWidget* parent)
    : QWidget(parent), label_(new VDLabel(text, VDLabel::Tone::muted, false, this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(leadingPadding, topPadding, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(label_);
}

void finishWrite(AgentLink& link) {
    link.bumpGeneration();
    link.reload();
}

} // namespace tw
