#pragma once

#include "Verdel/KitAccessible.h"
#include "Verdel/VDColor.h"

#include <QFont>
#include <QWidget>

namespace tw {

// Text in a kit font and colour, wrapped onto as many lines as its width needs and never cut short: its
// height follows its width (Qt's height-for-width), so the layout it stands in grows with it. Assistive
// tools read it as static text.
class KitParagraph : public QWidget, public KitAccessibleElement {
    Q_OBJECT
public:
    KitParagraph(const QString& text, const QFont& font, const VDColor& color, QWidget* parent = nullptr);

    QString text() const { return text_; }
    void setColor(const VDColor& color);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    QAccessible::Role accessibleRole() const override { return QAccessible::StaticText; }
    QString accessibleLabel() const override { return text_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRectF textRect(int width) const;

    QString text_;
    VDColor color_;
};

} // namespace tw
