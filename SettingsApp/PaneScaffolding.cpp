#include "PaneScaffolding.h"

#include "Verdel/VDLabel.h"

#include <QVBoxLayout>

namespace tw {

PaneStack::PaneStack(QWidget* parent) : QWidget(parent), layout_(new QVBoxLayout(this)) {
    layout_->setContentsMargins(0, topPadding, 0, 0);
    layout_->setSpacing(spacing);
    // Kept at the top by a stretch below the rows, not by aligning the layout: an aligned layout is
    // given its one-line size hint's height, which cuts rows whose texts wrap.
    layout_->addStretch(1);
}

void PaneStack::add(QWidget* row) {
    layout_->insertWidget(layout_->count() - 1, row);
}

void PaneStack::replace(QWidget* old, QWidget* row) {
    delete layout_->replaceWidget(old, row);
    old->hide();
    old->deleteLater();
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
