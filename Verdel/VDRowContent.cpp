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

namespace tw {

// The row's texts in their column: the title over the detail line, 1 point apart, as wide as the column
// and centred down it (the odd point above). It measures as a column of the kit's wrapped-text widgets
// between two stretches would, each text's heights taken at the width it was last given, so the row lays
// out as it would around such widgets; but it is no widget.
class RowTexts : public QLayoutItem {
public:
    static constexpr int gap = 1;

    struct Text {
        QFont own;
        WrappedWords words;
        VDColor color;
        QRect rect;
        Text(VDType style, const QString& text, const VDColor& color)
            : own(style.trackedFont()), words(text, own), color(color) {}
    };

    RowTexts(QWidget* row, const QString& title) : row_(row), title_(VDType::textStrong, title, VD::ink) {
        followFont();
    }

    const Text& title() const { return title_; }
    const std::optional<Text>& detail() const { return detail_; }
    // An empty detail takes the line away.
    void setDetail(const QString& detail) {
        if (detail.isEmpty())
            detail_.reset();
        else if (detail_)
            detail_->words.setText(detail);
        else
            detail_.emplace(VDType::caption, detail, VD::inkMuted);
        followFont();
    }

    // The styles' fonts, with what they leave unset taken from the row's, as child widgets' would be.
    void followFont() {
        QFont natural = row_->font();
        natural.setResolveMask(0);
        each(*this, [&](Text& text) { text.words.setFont(text.own.resolve(natural)); });
    }

    QSize sizeHint() const override {
        int width = 0;
        each(*this, [&](const Text& text) { width = std::max(width, text.words.oneLineWidth()); });
        return QSize(width, heightNow());
    }
    QSize minimumSize() const override { return QSize(0, heightNow()); }
    QSize maximumSize() const override { return QSize(QLAYOUTSIZE_MAX, QLAYOUTSIZE_MAX); }
    // Spare height goes around the texts, never to the row.
    Qt::Orientations expandingDirections() const override { return {}; }
    bool isEmpty() const override { return false; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override {
        int height = -gap;
        each(*this, [&](const Text& text) { height += gap + heightAt(text, width); });
        return height;
    }
    QRect geometry() const override { return geometry_; }
    void setGeometry(const QRect& rect) override {
        const bool resized = !placed_ || rect.width() != geometry_.width();
        geometry_ = rect;
        placed_ = true;
        const int spare = rect.height() - heightForWidth(rect.width());
        int top = rect.y() + std::max(0, (spare + 1) / 2);
        each(*this, [&](Text& text) {
            text.rect = QRect(rect.x(), top, rect.width(), heightAt(text, rect.width()));
            top += text.rect.height() + gap;
        });
        // The texts' heights follow the width: the row lays out again at the new one.
        if (resized && row_->layout())
            row_->layout()->invalidate();
    }

private:
    // The title, then the detail line when there is one. Layouts ask many times a pass: nothing is
    // allocated.
    template <typename Self, typename Visit> static void each(Self& self, Visit visit) {
        visit(self.title_);
        if (self.detail_)
            visit(*self.detail_);
    }
    // A text is never wider than its one line: its height is the one at the width it will take.
    static int heightAt(const Text& text, int width) {
        return text.words.height(std::min(width, text.words.oneLineWidth()));
    }
    // The texts' heights at the width they have, or before they have one, on one line; none below its
    // one-line height.
    int heightNow() const {
        int height = -gap;
        each(*this, [&](const Text& text) {
            const int oneLine = text.words.oneLineWidth();
            height += gap + std::max(text.words.height(oneLine),
                                     heightAt(text, placed_ ? geometry_.width() : oneLine));
        });
        return height;
    }

    QWidget* row_;
    Text title_;
    std::optional<Text> detail_;
    QRect geometry_;
    bool placed_ = false;
};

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

    // The texts take every point the disc and the trailing view leave.
    texts_ = new RowTexts(this, title);
    if (detail)
        texts_->setDetail(*detail);
    line->addItem(texts_);
    line->setStretch(line->count() - 1, 1);

    if (trailing_)
        line->addWidget(trailing_, 0, Qt::AlignVCenter);
    followAppearance(this);
}

QString VDRowContent::title() const {
    return texts_->title().words.text();
}

std::optional<QString> VDRowContent::detail() const {
    if (!texts_->detail())
        return std::nullopt;
    return texts_->detail()->words.text();
}

void VDRowContent::setDetail(const QString& detail) {
    const std::optional<QString> before = this->detail();
    if (before.value_or(QString()) == detail)
        return;
    texts_->setDetail(detail);
    if (QLayout* line = layout())
        line->invalidate();
    updateGeometry();
    update();
    if (before && !detail.isEmpty()) {
        drawnTextChanged(this, 1);
    } else if (QAccessible::isActive()) {
        // A line came or went.
        QAccessibleEvent event(this, QAccessible::ObjectReorder);
        QAccessible::updateAccessibility(&event);
    }
}

QRect VDRowContent::titleRect() const {
    return texts_->title().rect;
}

QRect VDRowContent::detailRect() const {
    return texts_->detail() ? texts_->detail()->rect : QRect();
}

void VDRowContent::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        texts_->followFont();
}

void VDRowContent::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setOpacity(ownOpacity(this));
    painter.setRenderHint(QPainter::TextAntialiasing);
    const auto draw = [&](const RowTexts::Text& text) {
        // Clipped as a widget of its own would be.
        painter.setClipRect(text.rect);
        painter.setPen(text.color.resolve(this));
        text.words.draw(painter, QRectF(text.rect), this);
    };
    draw(texts_->title());
    if (texts_->detail())
        draw(*texts_->detail());
}

} // namespace tw
