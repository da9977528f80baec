#include "Verdel/KitText.h"

#include "Verdel/KitPainter.h"

#include <QPainter>
#include <QtMath>

namespace tw {

KitText::KitText(const QString& text, VDType style, const VDColor& color, QWidget* parent)
    : QLabel(text, parent), style_(style), color_(color) {
    setFont(style.trackedFont());
    setTextFormat(Qt::PlainText);
    setAttribute(Qt::WA_TranslucentBackground);
    // Its ideal width at most, like any line of text; narrower, it truncates.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    followAppearance(this);
}

void KitText::setColor(const VDColor& color) {
    color_ = color;
    update();
}

QSize KitText::sizeHint() const {
    const QMargins m = contentsMargins();
    return QSize(qCeil(KitPainter::textWidth(text(), font())) + m.left() + m.right(),
                 qCeil(KitPainter::lineHeight(font())) + m.top() + m.bottom());
}

QSize KitText::minimumSizeHint() const {
    // Shrinks to nothing horizontally; the text is truncated instead.
    return QSize(0, sizeHint().height());
}

QColor KitText::textColor() const {
    return color_.resolve(this);
}

void KitText::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    Qt::Alignment horizontal = alignment() & Qt::AlignHorizontal_Mask;
    if (!horizontal)
        horizontal = Qt::AlignLeft;
    KitPainter::text(painter, contentsRect(), text(), font(), textColor(), horizontal);
}

QString plainToolTip(const QString& plain) {
    if (plain.isEmpty())
        return {};
    // Wrapping the escaped text in a paragraph makes it markup that shows exactly the text.
    return QStringLiteral("<p style=\"white-space:pre-wrap\">%1</p>").arg(plain.toHtmlEscaped());
}

} // namespace tw
