#include "Verdel/KitWrappedText.h"

#include "Verdel/KitPainter.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <QtMath>
#include <memory>

namespace tw {

namespace {

// A text's measures in a font, kept for every text that shows the same words in the same font: pages are
// built afresh each time they are shown, with the texts they showed before.
struct Measures {
    int oneLineWidth = -1;
    QHash<int, int> heights;
};

Measures& sharedMeasures(const QString& key) {
    static QHash<QString, Measures> store;
    if (store.size() >= 512 && !store.contains(key))
        store.clear();
    return store[key];
}

// The text laid out as QPainter::drawText lays out word-wrapped text from the top left, so that it draws
// the same pixels; none where that needs more than this does (length variants, decorations, right to
// left). Layouts are kept for the same font, text and width, since shaping is what drawing costs.
std::shared_ptr<QTextLayout> wrappedLayout(const QString& key, const QString& text, const QFont& font,
                                           const QPaintDevice* device, qreal width) {
    if (text.isEmpty() || text.contains(QChar(0x9c)) || font.underline() || font.strikeOut() ||
        font.overline())
        return nullptr;
    static QHash<QString, std::shared_ptr<QTextLayout>> store;
    const QString fullKey = key + QStringLiteral("\x1f%1\x1f%2").arg(width).arg(device->logicalDpiY());
    if (const auto found = store.constFind(fullKey); found != store.cend())
        return *found;
    QString shown = text;
    for (QChar& c : shown) {
        if (c == u'\r' || c == u'\t')
            c = u' ';
        else if (c == u'\n')
            c = QChar::LineSeparator;
    }
    auto layout = std::make_shared<QTextLayout>(shown, font, device);
    QTextOption option;
    option.setTextDirection(Qt::LeftToRight);
    option.setAlignment(Qt::AlignLeft);
    option.setWrapMode(QTextOption::WordWrap);
    layout->setTextOption(option);
    layout->setCacheEnabled(true);
    const qreal leading = QFontMetricsF(font, device).leading();
    qreal height = -leading;
    layout->beginLayout();
    for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
        line.setLineWidth(std::max<qreal>(0, width));
        // Lines start on whole pixels.
        height = qCeil(height + leading);
        line.setPosition(QPointF(0, height));
        height += line.ascent() + line.descent();
    }
    layout->endLayout();
    if (store.size() >= 256)
        store.clear();
    store.insert(fullKey, layout);
    return layout;
}

} // namespace

void WrappedWords::setText(const QString& text) {
    if (text == text_)
        return;
    text_ = text;
    forgetMeasures();
}

void WrappedWords::setFont(const QFont& font) {
    if (font == font_ && font.resolveMask() == font_.resolveMask())
        return;
    font_ = font;
    forgetMeasures();
}

void WrappedWords::forgetMeasures() {
    oneLineWidth_ = -1;
    heights_.clear();
    measureKey_.clear();
}

const QString& WrappedWords::measureKey() const {
    if (measureKey_.isEmpty())
        measureKey_ = font_.toString() + QChar(0) + text_;
    return measureKey_;
}

QRectF WrappedWords::textRect(int width) const {
    return QFontMetricsF(font_).boundingRect(QRectF(0, 0, std::max(width, 1), 1e6), flags, text_);
}

int WrappedWords::height(int width) const {
    width = std::max(width, 1);
    if (const auto found = heights_.constFind(width); found != heights_.cend())
        return *found;
    QHash<int, int>& shared = sharedMeasures(measureKey()).heights;
    int height;
    if (const auto found = shared.constFind(width); found != shared.cend()) {
        height = *found;
    } else {
        height = qCeil(textRect(width).height());
        // A window resized by hand offers many widths: the stores stay small.
        if (shared.size() >= 16)
            shared.clear();
        shared.insert(width, height);
    }
    if (heights_.size() >= 16)
        heights_.clear();
    heights_.insert(width, height);
    return height;
}

int WrappedWords::oneLineWidth() const {
    if (oneLineWidth_ < 0) {
        Measures& shared = sharedMeasures(measureKey());
        if (shared.oneLineWidth < 0)
            shared.oneLineWidth = qCeil(textRect(1 << 20).width());
        oneLineWidth_ = shared.oneLineWidth;
    }
    return oneLineWidth_;
}

void WrappedWords::draw(QPainter& painter, const QRectF& box, const QWidget* device) const {
    painter.setFont(font_);
    if (device->layoutDirection() == Qt::LeftToRight)
        if (const auto layout = wrappedLayout(measureKey(), text_, painter.font(), device, box.width())) {
            for (int i = 0; i < layout->lineCount(); ++i)
                layout->lineAt(i).draw(&painter, box.topLeft());
            return;
        }
    painter.drawText(box, flags | Qt::TextDontClip, text_);
}

KitWrappedText::KitWrappedText(const QString& text, VDType style, const VDColor& color, QWidget* parent)
    : QWidget(parent), words_(text, QFont()), color_(color) {
    installKitAccessibility();
    setAttribute(Qt::WA_TranslucentBackground);
    setFont(style.trackedFont());
    words_.setFont(font());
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
        words_.setFont(font());
}

void KitWrappedText::setText(const QString& text) {
    if (text == words_.text())
        return;
    words_.setText(text);
    updateGeometry();
    update();
}

void KitWrappedText::setColor(const VDColor& color) {
    color_ = color;
    update();
}

void KitWrappedText::setTextFont(const QFont& font) {
    setFont(font);
    words_.setFont(this->font());
    updateGeometry();
}

int KitWrappedText::heightForWidth(int width) const {
    // A layout may offer more than the text will get: more than its maximum width, or, where it aligns
    // the text, more than its one-line width. The height is the one at the width it will get.
    const QMargins m = contentsMargins();
    const int inner = std::min({width, maximumWidth(), sizeHint().width()}) - m.left() - m.right();
    return words_.height(inner) + m.top() + m.bottom();
}

QSize KitWrappedText::sizeHint() const {
    // The width the text takes unwrapped, measured as it is wrapped, so that this width holds one line.
    const QMargins m = contentsMargins();
    const int inner = words_.oneLineWidth();
    return QSize(inner + m.left() + m.right(), words_.height(inner) + m.top() + m.bottom());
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
    painter.setPen(color_.resolve(this));
    words_.draw(painter, QRectF(contentsRect()), this);
}

} // namespace tw
