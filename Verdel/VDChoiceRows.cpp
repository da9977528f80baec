/*
 * Builds one VDRowButton per option, with a check glyph as its trailing view and a VDRule before
 * every row but the first, and keeps the VDChoice that says which row is chosen. A click goes
 * through choose, which writes the binding and then calls refresh to show the check marks and
 * selected traits again from the binding. Up and Down go through moveChoice, which finds the
 * chosen row and steps to the next enabled one.
 */
#include "Verdel/VDChoiceRows.h"

#include "Verdel/Glyph.h"
#include "Verdel/VDColor.h"
#include "Verdel/VDRowButtonStyle.h"
#include "Verdel/VDRowContent.h"
#include "Verdel/VDRule.h"

#include <QKeyEvent>
#include <QVBoxLayout>

namespace tw {

VDChoiceRows::VDChoiceRows(std::vector<Row> rows, VDChoice chooser, QWidget* parent)
    : QWidget(parent), chooser_(std::move(chooser)) {
    setAttribute(Qt::WA_TranslucentBackground);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    for (size_t i = 0; i < rows.size(); ++i) {
        if (i > 0)
            column->addWidget(new VDRule(0, this));
        // The check mark is the row's trailing view.
        auto* check = new Glyph(GlyphName::check, 15);
        check->setColor(VD::ink);
        auto* label = new VDRowContent(std::nullopt, rows[i].title, rows[i].detail, minHeight, check);
        auto* button = new VDRowButton(
            label, [this, i] { choose(int(i)); }, this);
        // Title "Small" with detail "Fast" is spoken as "Small, Fast"; an absent or empty detail
        // adds nothing.
        QString spoken = rows[i].title;
        if (rows[i].detail && !rows[i].detail->isEmpty())
            spoken += QStringLiteral(", ") + *rows[i].detail;
        button->setAccessibleText(spoken);
        button->setEnabled(rows[i].enabled);
        column->addWidget(button);
        rows_.push_back(button);
        checks_.push_back(check);
    }
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // Run once here so the check marks match the binding's value before any click.
    refresh();
}

void VDChoiceRows::refresh() {
    for (int i = 0; i < count(); ++i) {
        const bool chosen = isChosen(i);
        checks_[size_t(i)]->setVisible(chosen);
        rows_[size_t(i)]->setSelectedTrait(chosen);
    }
}

void VDChoiceRows::choose(int index) {
    chooser_.choose(size_t(index));
    refresh();
}

void VDChoiceRows::moveChoice(int step) {
    int current = -1;
    // Takes the first chosen row; the loop stops as soon as one is found.
    for (int i = 0; i < count() && current < 0; ++i)
        if (isChosen(i))
            current = i;
    // With nothing chosen, the walk starts just outside the list: Down from -1 reaches row 0, and
    // Up over 4 rows starts from 4 and reaches row 3.
    if (current < 0)
        current = step > 0 ? -1 : count();
    // Disabled rows are skipped and the walk stops at either end without wrapping, so with no
    // enabled row that way nothing changes.
    for (int i = current + step; i >= 0 && i < count(); i += step)
        if (rows_[size_t(i)]->isEnabled()) {
            choose(i);
            rows_[size_t(i)]->setFocus(Qt::OtherFocusReason);
            return;
        }
}

void VDChoiceRows::keyPressEvent(QKeyEvent* event) {
    // The rows pass the arrows they do not use up to the list.
    if (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) {
        moveChoice(event->key() == Qt::Key_Down ? 1 : -1);
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace tw
