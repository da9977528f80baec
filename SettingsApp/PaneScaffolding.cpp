#include "PaneScaffolding.h"

#include "Verdel/VDLabel.h"

#include <QVBoxLayout>

namespace tw {

PaneStack::PaneStack(QWidget* parent) : QWidget(parent), layout_(new QVBoxLayout(this)) {
    layout_->setContentsMargins(0, topPadding, 0, 0);
    // Gaps are added row by row: a caption stands closer to the group below it.
    layout_->setSpacing(0);
    layout_->setAlignment(Qt::AlignTop);
}

void PaneStack::add(QWidget* row) {
    if (last_)
        layout_->addSpacing(qobject_cast<GroupLabel*>(last_) ? spacing + GroupLabel::bottomPadding : spacing);
    layout_->addWidget(row);
    last_ = row;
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
