#include "Verdel/KitWrappedText.h"

#include "Verdel/KitPainter.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QtMath>

namespace tw {

KitWrappedText::KitWrappedText(const QString& text, VDType style, const VDColor& color, QWidget* parent)
    : QWidget(parent), text_(text), color_(color) {
    installKitAccessibility();
    setAttribute(Qt::WA_TranslucentBackground);
    setFont(style.trackedFont());
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    followAppearance(this);
}

void KitWrappedText::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The height needed at the new width may have changed.
    updateGeometry();
}

void KitWrappedText::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        forgetMeasures();
}

void KitWrappedText::forgetMeasures() {
    oneLineWidth_ = -1;
    heights_.clear();
}

void KitWrappedText::setText(const QString& text) {
    if (text == text_)
        return;
    text_ = text;
    forgetMeasures();
    updateGeometry();
    update();
}

void KitWrappedText::setColor(const VDColor& color) {
    color_ = color;
    update();
}

void KitWrappedText::setTextFont(const QFont& font) {
    setFont(font);
    forgetMeasures();
    updateGeometry();
}

QRectF KitWrappedText::textRect(int width) const {
    return QFontMetricsF(font()).boundingRect(QRectF(0, 0, std::max(width, 1), 1e6), flags, text_);
}

int KitWrappedText::textHeight(int width) const {
    width = std::max(width, 1);
    if (const auto found = heights_.constFind(width); found != heights_.cend())
        return *found;
    // A window resized by hand offers many widths: the store stays small.
    if (heights_.size() >= 16)
        heights_.clear();
    const int height = qCeil(textRect(width).height());
    heights_.insert(width, height);
    return height;
}

int KitWrappedText::oneLineWidth() const {
    if (oneLineWidth_ < 0)
        oneLineWidth_ = qCeil(textRect(1 << 20).width());
    return oneLineWidth_;
}

int KitWrappedText::heightForWidth(int width) const {
    // A layout may offer more than the text will get: more than its maximum width, or, where it aligns
    // the text, more than its one-line width. The height is the one at the width it will get.
    const QMargins m = contentsMargins();
    const int inner = std::min({width, maximumWidth(), sizeHint().width()}) - m.left() - m.right();
    return textHeight(inner) + m.top() + m.bottom();
}

QSize KitWrappedText::sizeHint() const {
    // The width the text takes unwrapped, measured as it is wrapped, so that this width holds one line.
    const QMargins m = contentsMargins();
    const int inner = oneLineWidth();
    return QSize(inner + m.left() + m.right(), textHeight(inner) + m.top() + m.bottom());
}

QSize KitWrappedText::minimumSizeHint() const {
    // Narrower than its words it still breaks inside them, so any width will do. Its height at the width
    // it has now, for the layouts above that ask no height for a width.
    return QSize(0, heightForWidth(testAttribute(Qt::WA_Resized) ? width() : sizeHint().width()));
}

void KitWrappedText::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (!isEnabled())
        painter.setOpacity(KitPainter::disabledOpacity);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font());
    painter.setPen(color_.resolve(this));
    painter.drawText(QRectF(contentsRect()), flags | Qt::TextDontClip, text_);
}

} // namespace tw
