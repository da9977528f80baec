#include "Verdel/VDRowContent.h"

#include "Verdel/KitWrappedText.h"
#include "Verdel/VDDisc.h"

#include <QBoxLayout>
#include <QtMath>

namespace tw {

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

    // The text column takes every point the disc and the trailing view leave.
    auto* texts = new QWidget;
    texts->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* column = new QVBoxLayout(texts);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(1);
    title_ = new KitWrappedText(title, VDType::textStrong, VD::ink);
    column->addWidget(title_);
    if (detail && !detail->isEmpty()) {
        detail_ = new KitWrappedText(*detail, VDType::caption, VD::inkMuted);
        column->addWidget(detail_);
    }
    line->addWidget(texts, 1, Qt::AlignVCenter);

    if (trailing_)
        line->addWidget(trailing_, 0, Qt::AlignVCenter);
}

} // namespace tw
