/*
 * Measures and paints a capsule button from a size, whose metrics give font, padding, height and
 * arrow-disc dimensions, and a variant, which picks the fill, ring and label colours. sizeFor,
 * arrowDiscRect and paint all derive positions from the same leading and trailing paddings, so
 * measured and drawn layouts agree. VDButton keeps one style and uses that same capsule to
 * measure, hit-test, focus-ring and paint.
 */
#include "Verdel/VDButtonStyle.h"

#include "Verdel/FocusRing.h"
#include "Verdel/KitPainter.h"

#include <QPainter>
#include <QtMath>

namespace tw {

VDButtonStyle::Metrics VDButtonStyle::metrics(Size size) {
    switch (size) {
    case Size::md:
        return {VDType::headline, false, 10, 20, 40, 5, 30, 15};
    case Size::sm:
        return {VDType::textStrong, false, 8, 15, 32, 4, 24, 13};
    case Size::xs:
        // The arrow keeps the medium size's disc.
        return {VDType::small, true, 8, 11, 24, 5, 30, 15};
    }
    return metrics(Size::md);
}

QFont VDButtonStyle::font() const {
    const Metrics m = metrics(size_);
    QFont font = m.labelStyle.trackedFont();
    if (m.semibold)
        VDType::makeSemibold(font);
    return font;
}

qreal VDButtonStyle::leadingPadding() const {
    // Plain buttons use 8 on each side at every size. Other variants take the size's side padding,
    // which the trailing side mirrors unless there is an arrow.
    return variant_ == Variant::plain ? 8 : metrics(size_).sidePadding;
}

qreal VDButtonStyle::trailingPadding() const {
    return arrow_ ? metrics(size_).arrowTrailing : leadingPadding();
}

// Height is only the capsule's metric height. For a plain button without arrow and a 50-point
// label, width is 8 + 50 + 8 = 66.
QSizeF VDButtonStyle::sizeFor(const QString& label) const {
    const Metrics m = metrics(size_);
    qreal width = leadingPadding() + KitPainter::textWidth(label, font()) + trailingPadding();
    if (arrow_)
        width += m.spacing + m.arrowDisc;
    return QSizeF(width, m.height);
}

QColor VDButtonStyle::foreground(Variant variant, AppearanceName appearance, VDApp app) {
    switch (variant) {
    case Variant::primary:
        return VD::onInk.resolve(appearance);
    case Variant::secondary:
        return VD::ink.resolve(appearance);
    case Variant::onLoud:
        // The onLoud variant inverts the identity's loud pair: the label takes the loud colour
        // over an onLoud fill.
        return app.loud().resolve(appearance);
    case Variant::plain:
        return VD::inkMuted.resolve(appearance);
    }
    return VD::ink.resolve(appearance);
}

void VDButtonStyle::paintBody(QPainter& painter, AppearanceName appearance, VDApp app, Variant variant,
                              const QRectF& fillRect, const QRectF& ringRect, bool pressed) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Secondary and plain start transparent and get the chip fill only while pressed. The alpha
    // check then skips drawing an empty fill.
    QColor fill = Qt::transparent;
    switch (variant) {
    case Variant::primary:
        fill = KitPainter::color(VD::ink, appearance, pressed ? 0.82 : 1);
        break;
    case Variant::secondary:
    case Variant::plain:
        if (pressed)
            fill = VD::chip.resolve(appearance);
        break;
    case Variant::onLoud:
        fill = KitPainter::color(app.onLoud(), appearance, pressed ? 0.85 : 1);
        break;
    }
    if (fill.alpha() > 0)
        KitPainter::fill(painter, KitPainter::capsule(fillRect), fill);
    // Only secondary has a ring, drawn on ringRect, which paint insets half a point from the fill
    // so the line stays inside the capsule.
    if (variant == Variant::secondary)
        KitPainter::ring(painter, KitPainter::capsule(ringRect), VD::lineStrong.resolve(appearance));
    painter.restore();
}

QRectF VDButtonStyle::arrowDiscRect(const QRectF& bounds) const {
    const Metrics m = metrics(size_);
    return QRectF(bounds.right() - trailingPadding() - m.arrowDisc, bounds.center().y() - m.arrowDisc / 2,
                  m.arrowDisc, m.arrowDisc);
}

void VDButtonStyle::paint(QPainter& painter, AppearanceName appearance, VDApp app, const QRectF& bounds,
                          const QString& label, bool pressed, bool enabled) const {
    const Metrics m = metrics(size_);
    painter.save();
    if (!enabled)
        painter.setOpacity(painter.opacity() * KitPainter::disabledOpacity);
    // The capsule spans the full width at the metric height, centred vertically. Bounds taller
    // than it, as when the arrow disc is larger, leave room above and below.
    const QRectF capsule(bounds.left(), bounds.center().y() - m.height / 2, bounds.width(), m.height);
    paintBody(painter, appearance, app, variant_, capsule, capsule.adjusted(0.5, 0.5, -0.5, -0.5), pressed);
    const QColor ink = foreground(variant_, appearance, app);
    qreal right = capsule.right() - trailingPadding();
    if (arrow_) {
        const QRectF disc = arrowDiscRect(bounds);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath circle;
        circle.addEllipse(disc);
        QColor discColor = ink;
        discColor.setAlphaF(discColor.alphaF() * 0.18f);
        KitPainter::fill(painter, circle, discColor);
        const QRectF box(disc.center() - QPointF(m.arrowGlyph / 2, m.arrowGlyph / 2),
                         QSizeF(m.arrowGlyph, m.arrowGlyph));
        KitPainter::glyph(painter, GlyphName::arrow, box, ink);
        // With an arrow, the label must end one spacing left of the disc instead of at the
        // trailing padding.
        right = disc.left() - m.spacing;
    }
    const qreal left = capsule.left() + leadingPadding();
    // Clamped at zero so that bounds narrower than the paddings yield an empty text rect, not a
    // negative one.
    KitPainter::text(painter, QRectF(left, capsule.top(), std::max<qreal>(0, right - left), capsule.height()),
                     label, font(), ink);
    painter.restore();
}

VDButton::VDButton(const QString& label, VDButtonStyle style, std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent), style_(style), action_(std::move(action)) {
    setText(label);
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    followAppearance(this);
    auto* ring =
        new FocusRing(this, FocusRing::Placement::outside, [this] { return KitPainter::capsule(capsule()); });
    // Looks up the widget's identity each time the lambda runs. onLoud buttons get the onLoud
    // colour, others the accent.
    ring->setColor([this]() -> const VDColor& {
        const VDApp app = vdApp(this);
        return style_.variant() == VDButtonStyle::Variant::onLoud ? app.onLoud() : app.accent();
    });
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (action_)
            action_();
    });
}

// The size hint depends on the style, so the layout is told before repainting.
void VDButton::setButtonStyle(VDButtonStyle style) {
    style_ = style;
    updateGeometry();
    update();
}

QSize VDButton::sizeHint() const {
    const QSizeF size = style_.sizeFor(text());
    // An arrow disc larger than the capsule reaches beyond its top and bottom.
    const qreal height = style_.arrow()
                             ? std::max(size.height(), VDButtonStyle::metrics(style_.size()).arrowDisc)
                             : size.height();
    return QSize(qCeil(size.width()), qCeil(height));
}

// Must match the capsule that paint computes from rect(), so the focus ring and hit area line up
// with what is drawn.
QRectF VDButton::capsule() const {
    const qreal height = VDButtonStyle::metrics(style_.size()).height;
    return QRectF(0, (this->height() - height) / 2, width(), height);
}

// Tests the pixel's centre against the capsule's rounded outline. Presses in its corners, or above
// and below it when the disc is taller, do not count.
bool VDButton::hitButton(const QPoint& pos) const {
    return KitPainter::capsule(capsule()).contains(QPointF(pos) + QPointF(0.5, 0.5));
}

void VDButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    style_.paint(painter, Appearance::of(this), vdApp(this), rect(), text(), isDown(), isEnabled());
}

} // namespace tw
