#include "PaneScaffolding.h"

#include "Verdel/FocusRing.h"
#include "Verdel/VDLabel.h"

#include <QVBoxLayout>

namespace tw {

PaneStack::PaneStack(QWidget* parent) : QWidget(parent), layout_(new QVBoxLayout(this)) {
    layout_->setContentsMargins(0, topPadding, 0, 0);
    // Gaps are added row by row: a caption stands closer to the group below it.
    layout_->setSpacing(0);
    // Kept at the top by a stretch below the rows, not by aligning the layout: an aligned layout is
    // given its one-line size hint's height, which cuts rows whose texts wrap.
    layout_->addStretch(1);
}

void PaneStack::add(QWidget* row) {
    // Everything goes above the closing stretch.
    if (last_)
        layout_->insertSpacing(layout_->count() - 1, qobject_cast<GroupLabel*>(last_)
                                                         ? spacing + GroupLabel::bottomPadding
                                                         : spacing);
    layout_->insertWidget(layout_->count() - 1, row);
    last_ = row;
}

void PaneStack::replace(QWidget* old, QWidget* row) {
    delete layout_->replaceWidget(old, row);
    if (last_ == old)
        last_ = row;
    handOnKeyboard({old}, {row});
    old->hide();
    old->deleteLater();
}

bool PaneStack::focusNextPrevChild(bool next) {
    // Qt passing the keyboard on from a control hidden or disabled while the pane changes: the hold's end
    // places it.
    return KeyboardHold::holds(this) || QWidget::focusNextPrevChild(next);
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
