#pragma once

#include "Verdel/KitAccessible.h"
#include "Verdel/VDColor.h"
#include "Verdel/VDType.h"

#include <QHash>
#include <QWidget>

namespace tw {

// Text in a kit style and colour that wraps onto as many lines as its width needs and is never cut: it
// tells layouts its height for a width, so the rows, boxes and windows around it grow with its lines.
// It is never wider than its one-line width or its maximum width. Drawn at 0.4 while disabled; assistive
// tools read it as static text.
class KitWrappedText : public QWidget, public KitAccessibleElement {
    Q_OBJECT
public:
    KitWrappedText(const QString& text, VDType style, const VDColor& color, QWidget* parent = nullptr);

    QString text() const { return text_; }
    void setText(const QString& text);
    void setColor(const VDColor& color);
    // Replaces the style's font, for a style set to another weight.
    void setTextFont(const QFont& font);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    QAccessible::Role accessibleRole() const override { return QAccessible::StaticText; }
    QString accessibleLabel() const override { return text_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    static constexpr int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;
    QRectF textRect(int width) const;
    // The text's height wrapped at an inner width, and its unwrapped width. Layouts ask for both many
    // times a pass, and laying text out is what costs: both are kept until the text or font changes.
    int textHeight(int width) const;
    int oneLineWidth() const;
    void forgetMeasures();
    // What the measures shared between texts are filed under: the font and the text.
    const QString& measureKey() const;

    QString text_;
    VDColor color_;
    mutable int oneLineWidth_ = -1;
    mutable QHash<int, int> heights_;
    mutable QString measureKey_;
};

} // namespace tw
