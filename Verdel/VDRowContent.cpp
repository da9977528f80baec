#include "Verdel/VDRowContent.h"

#include "Verdel/KitWrappedText.h"
#include "Verdel/VDDisc.h"

#include <QBoxLayout>
#include <QtMath>

namespace tw {

namespace {

// Qt takes a stretch factor as asking for spare height, which would pass up to the row and its box and
// take height from the page; the column only shares out the height its row has.
class TextColumn : public QVBoxLayout {
public:
    Qt::Orientations expandingDirections() const override {
        return QVBoxLayout::expandingDirections() & ~Qt::Vertical;
    }
};

} // namespace

VDRowContent::VDRowContent(std::optional<GlyphName> glyph, const QString& title,
                           const std::optional<QString>& detail, qreal minHeight, QWidget* trailing,
                           QWidget* parent)
    : QWidget(parent), glyph_(glyph), minHeight_(minHeight), trailing_(trailing) {
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Padding included; the layout's height for a width never goes below it.
    setMinimumHeight(qCeil(minHeight));

    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(sidePadding, verticalPadding, sidePadding, verticalPadding);
    line->setSpacing(spacing);
    if (glyph) {
        disc_ = new VDDisc(*glyph, false, false);
        line->addWidget(disc_, 0, Qt::AlignVCenter);
    }

    // The text column takes every point the disc and the trailing view leave, its texts centred between
    // two stretches. A layout, not a widget: a page holds many rows, and each widget costs to build, show,
    // paint and tear down.
    auto* column = new TextColumn();
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(1);
    column->addStretch(1);
    title_ = new KitWrappedText(title, VDType::textStrong, VD::ink);
    column->addWidget(title_);
    if (detail && !detail->isEmpty()) {
        detail_ = new KitWrappedText(*detail, VDType::caption, VD::inkMuted);
        column->addWidget(detail_);
    }
    column->addStretch(1);
    line->addLayout(column, 1);

    if (trailing_)
        line->addWidget(trailing_, 0, Qt::AlignVCenter);
}

} // namespace tw
