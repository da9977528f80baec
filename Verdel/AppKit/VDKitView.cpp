/*
 * Implements the self-drawing native-style views: a panel body, header, separator, section label,
 * rows, a switch, a key row, capsule buttons and hover buttons for icons and menu rows. Each view
 * paints itself from its stored texts, glyphs and app colours through the shared kit painters,
 * with the current appearance. Buttons and switches act only on a left-button release inside their
 * bounds, and their accessible press runs the same action as a click. The key row owns its switch
 * and positions it on resize.
 */
#include "Verdel/AppKit/VDKitView.h"

#include "Verdel/KitPainter.h"
#include "Verdel/VDButtonStyle.h"
#include "Verdel/VDSwitchStyle.h"

#include <QAccessible>
#include <QMouseEvent>
#include <QPainter>
#include <QtMath>

namespace tw {

namespace {

// Qt keeps sending events to the widget that took the press, so a release can arrive with the
// pointer outside; this test lets callers ignore it.
bool inside(const QWidget* widget, const QMouseEvent* event) {
    return QRectF(widget->rect()).contains(event->position());
}

// A text vertically centred on `middle`, from `left` to `right`.
void drawCentred(QPainter& painter, const VDKitText& text, qreal left, qreal right, qreal middle,
                 AppearanceName appearance) {
    // The height is the unwrapped height, while drawing wraps to the given width, which is clamped
    // to zero. Example: middle 16 and height 14 put the top at 9.
    const qreal height = text.size().height();
    text.draw(painter, QRectF(left, middle - height / 2, std::max<qreal>(0, right - left), height),
              appearance);
}

} // namespace

VDKitView::VDKitView(QWidget* parent) : QWidget(parent) {
    installKitAccessibility();
    // Areas the view does not paint stay transparent.
    setAttribute(Qt::WA_TranslucentBackground);
    followAppearance(this);
}

VDKitPanelView::VDKitPanelView(QWidget* parent) : VDKitView(parent) {
    // The empty-panel size: 8 points above and below with no views, as VDKitStatusPanel::rebuild
    // produces.
    resize(300, 16);
}

void VDKitPanelView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    KitPainter::panelBody(painter, appearance(), rect(), CornerStyle::circular);
}

VDKitPanelHeader::VDKitPanelHeader(VDKitApp app, std::optional<VDKitText> label, VDKitText name,
                                   QWidget* parent)
    : VDKitView(parent), app_(std::move(app)), label_(std::move(label)), name_(std::move(name)) {}

qreal VDKitPanelHeader::labelRight() const {
    const auto children = findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    // Example: a 24-wide first child puts the label's end at 276 - 32 = 244.
    return children.isEmpty() ? 276 : 276 - (children.first()->width() + 8);
}

void VDKitPanelHeader::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor ink = VD::ink.resolve(appearance());
    // Setting ink as both brush and pen makes vdMark fill and stroke the mark in ink.
    painter.setBrush(ink);
    painter.setPen(ink);
    vdMark(painter, app_.mark.fill(), app_.mark.stroke(), QRectF(8, 7, 18, 18));
    drawCentred(painter, name_, 34, 34 + name_.size().width(), 16, appearance());
    if (label_) {
        const qreal width = label_->size().width();
        // The label is right-aligned by giving it a rect exactly its own width that ends at
        // labelRight.
        drawCentred(painter, *label_, labelRight() - width, labelRight(), 16, appearance());
    }
}

VDKitSeparator::VDKitSeparator(QWidget* parent) : VDKitView(parent) {
    resize(284, 11);
}

void VDKitSeparator::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    KitPainter::separatorLine(painter, appearance(), rect());
}

VDKitSectionLabel::VDKitSectionLabel(VDKitText text, QWidget* parent)
    : VDKitView(parent), text_(std::move(text)) {}

void VDKitSectionLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // With the text starting at y = 6, the rect leaves 2 points below it.
    text_.draw(painter, QRectF(8, 6, 284, height() - 8), appearance());
}

VDKitRow::VDKitRow(VDKitApp app, std::optional<VDKitGlyph> glyph, bool on, VDKitText title,
                   std::optional<VDKitText> detail, Layout layout, QWidget* parent)
    : VDKitView(parent), app_(std::move(app)), glyph_(glyph), on_(on), title_(std::move(title)),
      detail_(std::move(detail)), layout_(layout) {}

void VDKitRow::setOn(bool on) {
    // This only repaints; nothing is reported to the owner.
    on_ = on;
    update();
}

void VDKitRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The disc is drawn only when a glyph exists; the title and detail are drawn in their layout
    // rects whether or not it is.
    if (glyph_)
        KitPainter::disc(painter, appearance(), layout_.disc, GlyphName(*glyph_), 15, on_, app_.color,
                         app_.onColor, CornerStyle::circular);
    title_.draw(painter, layout_.title, appearance());
    if (detail_)
        detail_->draw(painter, layout_.detail, appearance());
}

VDKitSwitch::VDKitSwitch(bool isOn, VDKitApp app, const QString& label, std::function<void(bool)> onChange,
                         QWidget* parent)
    : VDKitView(parent), isOn_(isOn), app_(std::move(app)), label_(label), onChange_(std::move(onChange)) {
    // No layout sizes this view, so it takes its 36 x 22 hint here.
    resize(sizeHint());
}

void VDKitSwitch::flip() {
    // The state changes before the callback runs, so `onChange_` and isOn() see the new value;
    // assistive tools are told last.
    isOn_ = !isOn_;
    update();
    if (onChange_)
        onChange_(isOn_);
    QAccessibleValueChangeEvent event(this, isOn_);
    QAccessible::updateAccessibility(&event);
}

bool VDKitSwitch::accessiblePress() {
    // An assistive press flips exactly as a click does.
    flip();
    return true;
}

void VDKitSwitch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    VDSwitchStyle::paint(painter, appearance(), rect(), isOn_ ? 1 : 0, app_.color);
}

void VDKitSwitch::mouseReleaseEvent(QMouseEvent* event) {
    // Only a left-button release inside flips the switch.
    if (event->button() == Qt::LeftButton && inside(this, event))
        flip();
}

VDKitKeyRow::VDKitKeyRow(VDKitText keys, VDKitText title, VDKitSwitch* toggle, QWidget* parent)
    : VDKitView(parent), keys_(std::move(keys)), title_(std::move(title)), toggle_(toggle) {
    // Reparenting makes the row delete the switch with itself.
    toggle_->setParent(this);
    resize(300, 30);
}

QRectF VDKitKeyRow::chipRect() const {
    // The chip is 22 high from y = 4, so its middle is at 15. Example: keys 15.3 wide give 16 + 12
    // = 28, raised to the 34 minimum; keys 40 wide give 52.
    return QRectF(8, 4, std::max<qreal>(qCeil(keys_.size().width()) + 12, 34), 22);
}

void VDKitKeyRow::resizeEvent(QResizeEvent* event) {
    // The switch sits at the trailing edge, centred on the chip's middle.
    toggle_->move(width() - 8 - toggle_->width(), 15 - toggle_->height() / 2);
    VDKitView::resizeEvent(event);
}

void VDKitKeyRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF chip = chipRect();
    KitPainter::fill(painter, KitPainter::roundedRect(chip, 6, CornerStyle::circular),
                     VD::chip.resolve(appearance()));
    const QSizeF keys = keys_.size();
    keys_.draw(painter, QRectF(chip.center() - QPointF(keys.width() / 2, keys.height() / 2), keys),
               appearance());
    // The title fills the space between the chip and the switch, 10 points from each, centred on
    // the chip's middle.
    drawCentred(painter, title_, chip.right() + 10, toggle_->x() - 10, 15, appearance());
}

void VDKitKeyRow::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && inside(this, event))
        toggle_->flip();
}

VDKitButton::VDKitButton(VDKitText title, Variant variant, qreal height, std::function<void()> action,
                         QWidget* parent)
    : VDKitView(parent), title_(std::move(title)), variant_(variant), height_(height),
      action_(std::move(action)) {
    resize(sizeHint());
}

QSize VDKitButton::sizeHint() const {
    // Example: a 40.2-wide title at height 24 gives 41 + 22 = 63 x 24; any other height adds 30
    // instead of 22.
    return QSize(qCeil(title_.size().width()) + (height_ == 24 ? 22 : 30), qCeil(height_));
}

bool VDKitButton::accessiblePress() {
    if (action_)
        action_();
    return true;
}

void VDKitButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The half-point inset keeps a centred outline inside the widget's bounds.
    const QRectF capsule = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const auto variant =
        variant_ == Variant::primary ? VDButtonStyle::Variant::primary : VDButtonStyle::Variant::secondary;
    // Every VDKitButton is drawn with the tonwell app's colours, whatever view holds it.
    VDButtonStyle::paintBody(painter, appearance(), VDApp::tonwell, variant, capsule, capsule, pressed_);
    const QSizeF size = title_.size();
    title_.draw(painter, QRectF(QRectF(rect()).center() - QPointF(size.width() / 2, size.height() / 2), size),
                appearance());
}

void VDKitButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    // Any left press on the button sets the pressed look.
    pressed_ = true;
    update();
}

void VDKitButton::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton))
        return;
    const bool now = inside(this, event);
    // Dragging out of the button drops the pressed look and dragging back restores it; repaints
    // happen only on a change.
    if (now != pressed_) {
        pressed_ = now;
        update();
    }
}

void VDKitButton::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    // The pressed look always clears on release, while the action runs only if the pointer is
    // still inside.
    pressed_ = false;
    update();
    if (inside(this, event) && action_)
        action_();
}

VDKitHoverButton::VDKitHoverButton(const QString& label, std::function<void()> action,
                                   bool clearsHoverOnRelease, QWidget* parent)
    : VDKitView(parent), label_(label), action_(std::move(action)),
      clearsHoverOnRelease_(clearsHoverOnRelease) {}

bool VDKitHoverButton::accessiblePress() {
    // An assistive press runs the action without touching the highlight.
    if (action_)
        action_();
    return true;
}

void VDKitHoverButton::enterEvent(QEnterEvent* event) {
    // The hover flag follows enter and leave events only.
    hover_ = true;
    update();
    VDKitView::enterEvent(event);
}

void VDKitHoverButton::leaveEvent(QEvent* event) {
    hover_ = false;
    update();
    VDKitView::leaveEvent(event);
}

void VDKitHoverButton::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !inside(this, event))
        return;
    // A leave event may not come while the pointer stays over the row, so the highlight is dropped
    // before the action runs.
    if (clearsHoverOnRelease_) {
        hover_ = false;
        update();
    }
    if (action_)
        action_();
}

VDKitIconButton::VDKitIconButton(VDKitGlyph glyph, const QString& label, std::function<void()> action,
                                 QWidget* parent)
    : VDKitHoverButton(label, std::move(action), false, parent), glyph_(glyph) {
    resize(sizeHint());
}

void VDKitIconButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The glyph's square is 0.58 of the width, centred.
    const qreal side = width();
    KitPainter::iconButton(painter, appearance(), QRectF(0, (height() - side) / 2, side, side),
                           GlyphName(glyph_), hover(), CornerStyle::circular);
}

VDKitMenuRow::VDKitMenuRow(std::optional<VDKitGlyph> glyph, VDKitText title,
                           std::optional<VDKitText> shortcut, std::function<void()> action, QWidget* parent)
    : VDKitHoverButton(title.string, std::move(action), true, parent), glyph_(glyph),
      title_(std::move(title)), shortcut_(std::move(shortcut)) {
    resize(284, 28);
}

void VDKitMenuRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    std::optional<GlyphName> glyph;
    if (glyph_)
        glyph = GlyphName(*glyph_);
    const qreal left =
        KitPainter::menuRowChrome(painter, appearance(), rect(), glyph, hover(), CornerStyle::circular);
    qreal right = width() - KitPainter::menuRowPadding;
    if (shortcut_) {
        const qreal shortcutWidth = shortcut_->size().width();
        drawCentred(painter, *shortcut_, right - shortcutWidth, right, height() / 2.0, appearance());
        // Example: width 284, padding 8 and a 30-wide shortcut draw it from 246 to 276 and leave
        // the title's right edge at 238.
        right -= shortcutWidth + KitPainter::menuRowPadding;
    }
    // The title never gets a rect narrower than its text, even when the shortcut leaves less room.
    drawCentred(painter, title_, left, std::max(left + title_.size().width(), right), height() / 2.0,
                appearance());
}

} // namespace tw
