#pragma once

#include "Verdel/VDColor.h"
#include "Verdel/VDType.h"

#include <QLabel>

namespace tw {

// One line of static text in a kit style and colour, truncated with an ellipsis when it does not fit.
// Assistive tools read it as static text.
class KitText : public QLabel {
    Q_OBJECT
public:
    KitText(const QString& text, VDType style, const VDColor& color, QWidget* parent = nullptr);

    VDType style() const { return style_; }
    void setColor(const VDColor& color);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    // The colour to draw in; a subclass may derive it from the tree it sits in.
    virtual QColor textColor() const;

private:
    VDType style_;
    VDColor color_;
};

// Qt shows a tool tip that looks like markup as rich text; this one shows `plain` exactly as it is, line
// breaks and markup characters included. Empty text gives no tool tip.
QString plainToolTip(const QString& plain);

} // namespace tw
