#pragma once

#include "Verdel/KitAccessible.h"
#include "Verdel/VDColor.h"
#include "Verdel/VDType.h"

#include <QFont>
#include <QHash>
#include <QWidget>

namespace tw {

// Words in a font, measured and drawn as word-wrapped text from the top left. Layouts ask for a text's
// height at a width many times a pass, and laying text out is what costs: the measures are kept until the
// text or the font changes, and shared between texts that show the same words in the same font.
class WrappedWords {
public:
    WrappedWords(const QString& text, const QFont& font) : text_(text), font_(font) {}

    const QString& text() const { return text_; }
    const QFont& font() const { return font_; }
    void setText(const QString& text);
    void setFont(const QFont& font);

    // The height of the text wrapped at `width` (at least 1), and its unwrapped width.
    int height(int width) const;
    int oneLineWidth() const;
    // Draws the text from the top left of `box` with the painter's pen, the pixels QPainter::drawText
    // draws for it.
    void draw(QPainter& painter, const QRectF& box, const QWidget* device) const;

private:
    static constexpr int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;
    QRectF textRect(int width) const;
    void forgetMeasures();
    // What the measures shared between texts are filed under: the font and the text.
    const QString& measureKey() const;

    QString text_;
    QFont font_;
    mutable int oneLineWidth_ = -1;
    mutable QHash<int, int> heights_;
    mutable QString measureKey_;
};

// Text in a kit style and colour that wraps onto as many lines as its width needs and is never cut: it
// tells layouts its height for a width, so the rows, boxes and windows around it grow with its lines.
// It is never wider than its one-line width or its maximum width. Drawn at 0.4 while disabled; assistive
// tools read it as static text.
class KitWrappedText : public QWidget, public KitAccessibleElement {
    Q_OBJECT
public:
    KitWrappedText(const QString& text, VDType style, const VDColor& color, QWidget* parent = nullptr);

    QString text() const { return words_.text(); }
    void setText(const QString& text);
    void setColor(const VDColor& color);
    // Replaces the style's font, for a style set to another weight.
    void setTextFont(const QFont& font);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    QAccessible::Role accessibleRole() const override { return QAccessible::StaticText; }
    QString accessibleLabel() const override { return words_.text(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    WrappedWords words_;
    VDColor color_;
};

} // namespace tw
