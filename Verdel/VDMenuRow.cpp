/*
 * Implements the menu row button so that its size hint and its painting use the same measures:
 * where the title starts, the tracked-font text widths, a 10-point spacing and an 8-point minimum
 * spacer. Enter and leave events set the hover flag and repaint. Painting leaves the chrome and
 * glyph to KitPainter, draws the shortcut flush right, then the title in whatever width remains.
 */
#include "Verdel/VDMenuRow.h"

#include "Verdel/KitPainter.h"
#include "Verdel/VDType.h"

#include <QPainter>
#include <QtMath>

namespace tw {

namespace {
constexpr int rowHeight = 28;
constexpr qreal spacing = 10;
constexpr qreal spacerMinimum = 8;
} // namespace

VDMenuRow::VDMenuRow(std::optional<GlyphName> glyph, const QString& title, std::optional<QString> shortcut,
                     std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent), glyph_(glyph), shortcut_(std::move(shortcut)), action_(std::move(action)) {
    setText(title);
    // Never takes keyboard focus; only the pointer or the shortcut reaches it.
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    followAppearance(this);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (action_)
            action_();
    });
}

qreal VDMenuRow::titleLeft() const {
    // With the 8-point padding the header describes, the title starts at 8 without a glyph and at
    // 8 + 15 + 10 = 33 with one.
    return KitPainter::menuRowPadding + (glyph_ ? 15 + spacing : 0);
}

QSize VDMenuRow::sizeHint() const {
    // Title start, title width, then spacing, minimum spacer and right padding; a shortcut adds
    // another spacing and its own width.
    qreal width = titleLeft() + KitPainter::textWidth(text(), VDType(VDType::text).trackedFont()) + spacing +
                  spacerMinimum + KitPainter::menuRowPadding;
    if (shortcut_)
        width += spacing + KitPainter::textWidth(*shortcut_, VDType(VDType::small).trackedFont());
    return QSize(qCeil(width), rowHeight);
}

QSize VDMenuRow::minimumSizeHint() const {
    // A zero minimum width lets layouts squeeze the row; painting then clamps the title's width at
    // 0.
    return QSize(0, rowHeight);
}

void VDMenuRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const AppearanceName appearance = Appearance::of(this);
    if (!isEnabled())
        painter.setOpacity(KitPainter::disabledOpacity);
    const QRectF bounds = rect();
    // The chrome call returns where the title starts, and the hover highlight is asked for only on
    // an enabled row.
    const qreal left = KitPainter::menuRowChrome(painter, appearance, bounds, glyph_, hover_ && isEnabled(),
                                                 CornerStyle::continuous);
    qreal right = bounds.right() - KitPainter::menuRowPadding;
    if (shortcut_) {
        const QFont font = VDType(VDType::small).trackedFont();
        const qreal width = KitPainter::textWidth(*shortcut_, font);
        KitPainter::text(painter, QRectF(right - width, 0, width + 1, bounds.height()), *shortcut_, font,
                         VD::inkMuted.resolve(appearance), Qt::AlignRight);
        // Leaves spacing + spacer + spacing = 28 points before the shortcut, the same gap sizeHint
        // reserves.
        right -= width + spacing + spacerMinimum + spacing;
    }
    // Clamped so that a row narrower than its shortcut gets an empty title area rather than a
    // negative width.
    KitPainter::text(painter, QRectF(left, 0, std::max<qreal>(0, right - left), bounds.height()), text(),
                     VDType(VDType::text).trackedFont(), VD::ink.resolve(appearance));
}

void VDMenuRow::enterEvent(QEnterEvent* event) {
    hover_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void VDMenuRow::leaveEvent(QEvent* event) {
    hover_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

} // namespace tw
