#pragma once

#include "Verdel/Appearance.h"
#include "Verdel/VDApp.h"
#include "Verdel/VDType.h"

#include <QAbstractButton>
#include <QFont>
#include <QRectF>
#include <QSizeF>

class QPainter;

namespace tw {

// How the kit's buttons are drawn: a capsule of the size's height around the label, filled and ringed
// by the variant, with an optional arrow disc after the label. Shared by every kit button.
class VDButtonStyle {
public:
    enum class Variant { primary, secondary, onLoud, plain };
    enum class Size { md, sm, xs };

    // Every number a size gives.
    struct Metrics {
        VDType labelStyle;
        bool semibold; // extra weight on top of the style
        qreal spacing;
        qreal sidePadding;
        qreal height;
        qreal arrowTrailing;
        qreal arrowDisc;
        qreal arrowGlyph;
    };
    static Metrics metrics(Size size);

    VDButtonStyle(Variant variant, Size size, bool arrow) : variant_(variant), size_(size), arrow_(arrow) {}

    Variant variant() const { return variant_; }
    Size size() const { return size_; }
    bool arrow() const { return arrow_; }

    QFont font() const;
    qreal leadingPadding() const;
    qreal trailingPadding() const;
    // The button's ideal size for a label; it never stretches beyond it.
    QSizeF sizeFor(const QString& label) const;

    // Draws the button into `bounds`; a disabled button draws at 0.4.
    void paint(QPainter& painter, AppearanceName appearance, VDApp app, const QRectF& bounds,
               const QString& label, bool pressed, bool enabled) const;
    // The arrow disc's rectangle for a button drawn in `bounds`.
    QRectF arrowDiscRect(const QRectF& bounds) const;

    // The capsule's fill and ring alone: `fillRect` is filled, `ringRect` ringed with a 1-point stroke.
    static void paintBody(QPainter& painter, AppearanceName appearance, VDApp app, Variant variant,
                          const QRectF& fillRect, const QRectF& ringRect, bool pressed);
    static QColor foreground(Variant variant, AppearanceName appearance, VDApp app);

private:
    Variant variant_;
    Size size_;
    bool arrow_;
};

// A button drawn in a VDButtonStyle, named by its label for assistive tools; a click in its capsule runs
// its action.
class VDButton : public QAbstractButton {
    Q_OBJECT
public:
    VDButton(const QString& label, VDButtonStyle style, std::function<void()> action,
             QWidget* parent = nullptr);

    const VDButtonStyle& buttonStyle() const { return style_; }
    // For a button whose look follows a state (a recorder's primary look while it records).
    void setButtonStyle(VDButtonStyle style);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    // The capsule drawn, in the button's coordinates.
    QRectF capsule() const;

    VDButtonStyle style_;
    std::function<void()> action_;
};

} // namespace tw
