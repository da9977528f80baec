/*
 * Draws a paragraph of word-wrapped text and reports its height for any width, so layouts give it
 * as many lines as it needs. Measuring and painting use the same flags, so the height a layout is
 * given fits the lines that drawText puts down.
 */
#include "Verdel/KitParagraph.h"

#include "Verdel/KitPainter.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QtMath>
#include <algorithm>

namespace tw {

namespace {
// Measuring and drawing both use these flags; if they differed, the reported height would not
// match the painted lines.
constexpr int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;
}

KitParagraph::KitParagraph(const QString& text, const QFont& font, const VDColor& color, QWidget* parent)
    : QWidget(parent), text_(text), color_(color) {
    installKitAccessibility();
    setAttribute(Qt::WA_TranslucentBackground);
    setFont(font);
    // With a fixed vertical policy and height-for-width, the height is always the one
    // heightForWidth gives for the width the layout assigns.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    followAppearance(this);
}

void KitParagraph::setColor(const VDColor& color) {
    color_ = color;
    update();
}

QRectF KitParagraph::textRect(int width) const {
    // The width is raised to at least 1 so that a zero or negative width still measures, and the
    // 1e6 height gives the wrapped text room to run.
    return QFontMetricsF(font()).boundingRect(QRectF(0, 0, std::max(width, 1), 1e6), flags, text_);
}

int KitParagraph::heightForWidth(int width) const {
    return qCeil(textRect(width).height());
}

QSize KitParagraph::sizeHint() const {
    const int width = qCeil(QFontMetricsF(font()).horizontalAdvance(text_));
    return QSize(width, heightForWidth(width));
}

QSize KitParagraph::minimumSizeHint() const {
    return QSize(0, heightForWidth(width()));
}

void KitParagraph::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font());
    painter.setPen(color_.resolve(this));
    painter.drawText(QRectF(rect()), flags, text_);
}

} // namespace tw
