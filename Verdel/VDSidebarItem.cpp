/*
 * Draws and drives one sidebar row as a button. The selected flag changes only the painting and
 * the title's weight. A mouse click, a key press once the row has Tab focus, or a press from
 * assistive tools runs the stored action. A press counts only inside the capsule shape.
 */
#include "Verdel/VDSidebarItem.h"

#include "Verdel/FocusRing.h"
#include "Verdel/KitPainter.h"
#include "Verdel/VDType.h"

#include <QPainter>
#include <QtMath>

namespace tw {

VDSidebarItem::VDSidebarItem(const QString& title, GlyphName glyph, bool selected,
                             std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent), glyph_(glyph), selected_(selected), action_(std::move(action)) {
    installKitAccessibility();
    setText(title);
    setAttribute(Qt::WA_TranslucentBackground);
    // Reached with Tab; clicking does not move focus to the row.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    followAppearance(this);
    focusRing_ = new FocusRing(this, FocusRing::Placement::inside,
                               [this] { return KitPainter::capsule(QRectF(rect())); });
    // action_ may be empty, hence the check.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (action_)
            action_();
    });
}

void VDSidebarItem::setSelected(bool selected) {
    // Returning early skips a repaint when nothing changed.
    if (selected == selected_)
        return;
    selected_ = selected;
    update();
}

QFont VDSidebarItem::titleFont() const {
    QFont font = VDType(VDType::text).font();
    if (selected_)
        VDType::makeSemibold(font);
    else
        font.setWeight(QFont::Medium);
    return font;
}

QSize VDSidebarItem::sizeHint() const {
    QFont semibold = VDType(VDType::text).font();
    VDType::makeSemibold(semibold);
    // Room for the widest form (selected: semibold with its dot), so a row never grows when chosen.
    const qreal width =
        2 * padding + glyphSize + spacing + KitPainter::textWidth(text(), semibold) + spacing + dotSize;
    return QSize(qCeil(width), rowHeight);
}

QSize VDSidebarItem::minimumSizeHint() const {
    return QSize(qCeil(2 * padding + glyphSize), rowHeight);
}

bool VDSidebarItem::hitButton(const QPoint& pos) const {
    // Tests pixel centres, so a corner pixel counts only if its centre lies inside the capsule's
    // rounded end.
    return KitPainter::capsule(QRectF(rect())).contains(QPointF(pos) + QPointF(0.5, 0.5));
}

bool VDSidebarItem::accessiblePress() {
    // click() emits clicked, so an assistive press runs the same action as a mouse click.
    click();
    return true;
}

void VDSidebarItem::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppearanceName appearance = Appearance::of(this);
    // The opacity applies to everything drawn after it, the focus ring included.
    if (!isEnabled())
        painter.setOpacity(KitPainter::disabledOpacity);
    const QRectF bounds(rect());
    if (selected_)
        KitPainter::fill(painter, KitPainter::capsule(bounds), VD::chip.resolve(appearance));

    // With padding 10, glyph 15 and spacing 10, the title starts 35 points from the left edge.
    qreal x = bounds.left() + padding;
    const qreal middle = bounds.center().y();
    KitPainter::glyph(painter, glyph_, QRectF(x, middle - glyphSize / 2, glyphSize, glyphSize),
                      (selected_ ? VD::ink : VD::inkMuted).resolve(appearance));
    x += glyphSize + spacing;

    qreal right = bounds.right() - padding;
    if (selected_) {
        QPainterPath dot;
        dot.addEllipse(QRectF(right - dotSize, middle - dotSize / 2, dotSize, dotSize));
        KitPainter::fill(painter, dot, vdApp(this).accent().resolve(appearance));
        // The dot spans 6 points at the right end. The text stops 10 points before the dot.
        right -= dotSize + spacing;
    }
    // The width is clamped at 0 so that a row narrower than its fixed parts gets no negative text
    // box.
    KitPainter::text(painter, QRectF(x, bounds.top(), std::max<qreal>(0, right - x), bounds.height()), text(),
                     titleFont(), VD::ink.resolve(appearance));
    // Painted last, so the ring lies above the chip and the text.
    focusRing_->paint(painter);
}

} // namespace tw
