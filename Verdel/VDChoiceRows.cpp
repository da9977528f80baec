#include "Verdel/VDChoiceRows.h"

#include "Verdel/Glyph.h"
#include "Verdel/KitParagraph.h"
#include "Verdel/VDColor.h"
#include "Verdel/VDRowButtonStyle.h"
#include "Verdel/VDRule.h"
#include "Verdel/VDType.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QVBoxLayout>

namespace tw {

namespace {

// A row's label: the texts in a column that takes all the width, the check mark after it; 16 points
// in at the sides, 6 above and below, never lower than the row's minimum height.
class ChoiceLabel : public QWidget {
public:
    ChoiceLabel(const QString& title, const std::optional<QString>& detail, QWidget* parent = nullptr)
        : QWidget(parent) {
        setAttribute(Qt::WA_TranslucentBackground);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(16, 6, 16, 6);
        row->setSpacing(12);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(1);
        texts->addStretch(1);
        texts->addWidget(new KitParagraph(title, VDType(VDType::textStrong).trackedFont(), VD::ink, this));
        if (detail && !detail->isEmpty())
            texts->addWidget(
                new KitParagraph(*detail, VDType(VDType::caption).trackedFont(), VD::inkMuted, this));
        texts->addStretch(1);
        row->addLayout(texts, 1);
        check = new Glyph(GlyphName::check, 15, this);
        check->setColor(VD::ink);
        row->addWidget(check, 0, Qt::AlignVCenter);
        setMinimumHeight(int(VDChoiceRows::minHeight));
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    Glyph* check = nullptr;
};

} // namespace

VDChoiceRows::VDChoiceRows(std::vector<Row> rows, VDChoice chooser, QWidget* parent)
    : QWidget(parent), chooser_(std::move(chooser)) {
    setAttribute(Qt::WA_TranslucentBackground);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    for (size_t i = 0; i < rows.size(); ++i) {
        if (i > 0)
            column->addWidget(new VDRule(0, this));
        auto* label = new ChoiceLabel(rows[i].title, rows[i].detail);
        auto* button = new VDRowButton(
            label, [this, i] { choose(int(i)); }, this);
        QString spoken = rows[i].title;
        if (rows[i].detail && !rows[i].detail->isEmpty())
            spoken += QStringLiteral(", ") + *rows[i].detail;
        button->setAccessibleText(spoken);
        button->setEnabled(rows[i].enabled);
        column->addWidget(button);
        rows_.push_back(button);
        checks_.push_back(label->check);
    }
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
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
    for (int i = 0; i < count() && current < 0; ++i)
        if (isChosen(i))
            current = i;
    if (current < 0)
        current = step > 0 ? -1 : count();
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
