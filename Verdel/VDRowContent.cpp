#include "Verdel/VDRowContent.h"

#include "Verdel/KitAccessible.h"
#include "Verdel/KitPainter.h"
#include "Verdel/KitWrappedText.h"
#include "Verdel/VDDisc.h"
#include "Verdel/VDType.h"

#include <QBoxLayout>
#include <QEvent>
#include <QPainter>
#include <QtMath>
#include <utility>

namespace tw {

// A text of the row in its place in the row's layout. It takes part in the layout as a widget of the
// kit's wrapped text would (the size policy preferred across and fixed down, its height for a width, and
// its other heights at the width it was last given), so the row lays out as it would around such widgets.
class RowText : public QLayoutItem {
public:
    RowText(QWidget* row, const QString& text, VDType style, const VDColor& color)
        : row_(row), own_(style.trackedFont()), words_(text, own_), color_(color) {
        followFont();
    }

    const WrappedWords& words() const { return words_; }
    void setText(const QString& text) { words_.setText(text); }
    const VDColor& color() const { return color_; }

    // The style's font, with what it leaves unset taken from the row's, as a child widget's would be.
    void followFont() {
        QFont natural = row_->font();
        natural.setResolveMask(0);
        words_.setFont(own_.resolve(natural));
    }

    QSize sizeHint() const override { return QSize(words_.oneLineWidth(), heightNow()); }
    QSize minimumSize() const override { return QSize(0, heightNow()); }
    QSize maximumSize() const override { return QSize(QWIDGETSIZE_MAX, heightNow()); }
    Qt::Orientations expandingDirections() const override { return {}; }
    bool isEmpty() const override { return false; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override {
        // Never wider than its one line: the height is the one at the width it will take.
        return words_.height(std::min(width, words_.oneLineWidth()));
    }
    QRect geometry() const override { return geometry_; }
    void setGeometry(const QRect& rect) override {
        // No taller than its height, and centred down in what it is offered.
        const QSize size = rect.size().boundedTo(maximumSize());
        const QRect placed(rect.x(), rect.y() + (rect.height() - size.height()) / 2, size.width(),
                           size.height());
        const bool resized = !placed_ || placed.size() != geometry_.size();
        geometry_ = placed;
        placed_ = true;
        // Its heights follow its width: the row lays out again at the new one.
        if (resized && row_->layout())
            row_->layout()->invalidate();
    }

private:
    // Its height at the width it has, or before it has one, on one line; never below its one-line height.
    int heightNow() const {
        const int oneLine = words_.oneLineWidth();
        return std::max(words_.height(oneLine), heightForWidth(placed_ ? geometry_.width() : oneLine));
    }

    QWidget* row_;
    QFont own_;
    WrappedWords words_;
    VDColor color_;
    QRect geometry_;
    bool placed_ = false;
};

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
    // two stretches.
    column_ = new TextColumn();
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(1);
    column_->addStretch(1);
    title_ = new RowText(this, title, VDType::textStrong, VD::ink);
    column_->addItem(title_);
    if (detail && !detail->isEmpty()) {
        detail_ = new RowText(this, *detail, VDType::caption, VD::inkMuted);
        column_->addItem(detail_);
    }
    column_->addStretch(1);
    line->addLayout(column_, 1);

    if (trailing_)
        line->addWidget(trailing_, 0, Qt::AlignVCenter);
    followAppearance(this);
}

QString VDRowContent::title() const {
    return title_->words().text();
}

std::optional<QString> VDRowContent::detail() const {
    if (!detail_)
        return std::nullopt;
    return detail_->words().text();
}

void VDRowContent::setDetail(const QString& detail) {
    if (detail_ && detail == detail_->words().text())
        return;
    if (!detail_ && detail.isEmpty())
        return;
    const bool renamed = detail_ && !detail.isEmpty();
    if (renamed) {
        detail_->setText(detail);
    } else if (detail_) {
        column_->removeItem(detail_);
        delete std::exchange(detail_, nullptr);
    } else {
        // Under the title, before the lower stretch.
        detail_ = new RowText(this, detail, VDType::caption, VD::inkMuted);
        column_->insertItem(2, detail_);
    }
    column_->invalidate();
    updateGeometry();
    update();
    if (renamed) {
        drawnTextChanged(this, 1);
    } else if (QAccessible::isActive()) {
        QAccessibleEvent event(this, QAccessible::ObjectReorder);
        QAccessible::updateAccessibility(&event);
    }
}

QRect VDRowContent::titleRect() const {
    return title_->geometry();
}

QRect VDRowContent::detailRect() const {
    return detail_ ? detail_->geometry() : QRect();
}

void VDRowContent::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        for (RowText* text : {title_, detail_})
            if (text)
                text->followFont();
}

void VDRowContent::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (!isEnabled())
        painter.setOpacity(KitPainter::disabledOpacity);
    painter.setRenderHint(QPainter::TextAntialiasing);
    for (const RowText* text : {title_, detail_})
        if (text) {
            // Clipped as a widget of its own would be.
            painter.setClipRect(text->geometry());
            painter.setPen(text->color().resolve(this));
            text->words().draw(painter, QRectF(text->geometry()), this);
        }
}

} // namespace tw
