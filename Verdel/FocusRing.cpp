#include "Verdel/FocusRing.h"

#include "Verdel/Appearance.h"
#include "Verdel/KeyEventCombo.h"
#include "Verdel/KitAccessible.h"
#include "Verdel/KitPainter.h"
#include "Verdel/VDApp.h"
#include "Verdel/VDGroup.h"

#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPathStroker>
#include <QWidget>

namespace tw {

namespace {

// On a window: whether the keyboard moved the focus last (true) or the pointer did.
constexpr char keyboardKey[] = "vdKeyboardFocus";

} // namespace

// The ring of an outside placement: a clear sibling above the control, as large as the band, that lets
// every click through and that assistive tools skip.
class FocusRing::Overlay : public QWidget {
public:
    Overlay(const FocusRing& ring, QWidget* parent) : QWidget(parent), ring_(ring) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_TranslucentBackground);
        setFocusPolicy(Qt::NoFocus);
        hideFromAccessibility(this);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.translate(ring_.control_->pos() - pos());
        ring_.paint(painter);
    }

private:
    const FocusRing& ring_;
};

FocusRing::FocusRing(QWidget* control, Placement placement, Outline outline)
    : QObject(control), control_(control), placement_(placement), outline_(std::move(outline)) {
    setObjectName(QStringLiteral("focusRing"));
    control_->installEventFilter(this);
}

FocusRing::~FocusRing() {
    dropOverlay();
}

void FocusRing::dropOverlay() {
    // Later: the parent may be going over its children (hiding them all, say) when the control tells.
    if (overlay_) {
        overlay_->hide();
        overlay_->deleteLater();
        overlay_ = nullptr;
    }
}

FocusRing* FocusRing::of(const QWidget* control) {
    return control ? control->findChild<FocusRing*>(QStringLiteral("focusRing"), Qt::FindDirectChildrenOnly)
                   : nullptr;
}

QPainterPath FocusRing::rowOutline(const QWidget* row) {
    QPainterPath outline;
    // Just inside: path operations drop edges that two paths share.
    outline.addRect(QRectF(row->rect()).adjusted(0.01, 0.01, -0.01, -0.01));
    const QPainterPath box = VDGroup::outlineFor(row);
    return box.isEmpty() ? outline : outline.intersected(box);
}

bool FocusRing::isShown() const {
    return control_->hasFocus() && control_->isVisible() &&
           control_->window()->property(keyboardKey).toBool();
}

QPainterPath FocusRing::band() const {
    const QPainterPath outline = outline_();
    QPainterPathStroker stroker;
    stroker.setWidth(2 * width);
    stroker.setJoinStyle(Qt::RoundJoin);
    const QPainterPath stroke = stroker.createStroke(outline);
    return placement_ == Placement::outside ? stroke.subtracted(outline) : stroke.intersected(outline);
}

void FocusRing::paint(QPainter& painter) const {
    if (!isShown())
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(1);
    const VDColor& color = color_ ? color_() : vdApp(control_).accent();
    KitPainter::fill(painter, band(), KitPainter::color(color, Appearance::of(control_), opacity));
    painter.restore();
}

bool FocusRing::eventFilter(QObject* watched, QEvent* event) {
    if (watched != control_)
        return false;
    QWidget* window = control_->window();
    switch (event->type()) {
    case QEvent::FocusIn:
        switch (static_cast<QFocusEvent*>(event)->reason()) {
        case Qt::TabFocusReason:
        case Qt::BacktabFocusReason:
        case Qt::ShortcutFocusReason:
            window->setProperty(keyboardKey, true);
            break;
        case Qt::MouseFocusReason:
            window->setProperty(keyboardKey, false);
            break;
        default:
            // The window coming back, a menu closing, the program: the way the user went holds.
            break;
        }
        refresh();
        break;
    case QEvent::KeyPress:
        if (!isModifierKey(static_cast<QKeyEvent*>(event)->key()) &&
            !window->property(keyboardKey).toBool()) {
            window->setProperty(keyboardKey, true);
            refresh();
        }
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        if (window->property(keyboardKey).toBool()) {
            window->setProperty(keyboardKey, false);
            refresh();
        }
        break;
    case QEvent::FocusOut:
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ParentChange:
    case QEvent::EnabledChange:
        refresh();
        break;
    default:
        break;
    }
    return false;
}

void FocusRing::refresh() {
    if (placement_ == Placement::inside) {
        control_->update();
        return;
    }
    QWidget* parent = control_->parentWidget();
    if (!isShown() || !parent || (overlay_ && overlay_->parentWidget() != parent))
        dropOverlay();
    if (!isShown() || !parent)
        return;
    if (!overlay_)
        overlay_ = new Overlay(*this, parent);
    overlay_->setGeometry(band().boundingRect().toAlignedRect().translated(control_->pos()));
    overlay_->raise();
    overlay_->show();
    overlay_->update();
}

} // namespace tw
