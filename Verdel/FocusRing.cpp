#include "Verdel/FocusRing.h"

#include "Verdel/Appearance.h"
#include "Verdel/KeyEventCombo.h"
#include "Verdel/KitAccessible.h"
#include "Verdel/KitPainter.h"
#include "Verdel/VDApp.h"
#include "Verdel/VDGroup.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPathStroker>
#include <QWidget>
#include <algorithm>

namespace tw {

namespace {

// On an area: how many holds keep the keyboard in it.
constexpr char holdKey[] = "vdKeyboardHolds";

// On the application: whether the user's last input anywhere in it was a key (true) or a press of the
// pointer.
constexpr char keyboardKey[] = "vdKeyboardFocus";

bool keyboardLast() {
    const QCoreApplication* app = QCoreApplication::instance();
    return app && app->property(keyboardKey).toBool();
}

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
        painter.translate(ring_.control_->mapTo(parentWidget(), QPoint()) - pos());
        ring_.paint(painter);
    }

private:
    const FocusRing& ring_;
};

// The user's input, seen by the application before any widget: a key other than a modifier alone gives the
// focus to the keyboard, a press of the pointer to the pointer, in whichever window, menu or menu-bar item
// it lands: a press in one window and a key in another are one user. Focus events themselves tell nothing
// of the user.
class FocusRing::InputWatch : public QObject {
public:
    using QObject::QObject;

    // One per application, its child: made with the first ring.
    static void ensure() {
        static const QString name = QStringLiteral("focusRingInputWatch");
        QCoreApplication* app = QCoreApplication::instance();
        if (!app || app->findChild<QObject*>(name, Qt::FindDirectChildrenOnly))
            return;
        auto* watch = new InputWatch(app);
        watch->setObjectName(name);
        app->installEventFilter(watch);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        bool keyboard = false;
        switch (event->type()) {
        // A shortcut is matched before the key reaches a widget, and may take it.
        case QEvent::ShortcutOverride:
        case QEvent::KeyPress:
            if (isModifierKey(static_cast<QKeyEvent*>(event)->key()))
                return false;
            keyboard = true;
            break;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            break;
        default:
            return false;
        }
        if (keyboardLast() == keyboard)
            return false;
        QCoreApplication::instance()->setProperty(keyboardKey, keyboard);
        // Each window keeps its focus while another is active: its ring shows again when it comes back.
        for (QWidget* window : QApplication::topLevelWidgets())
            if (FocusRing* ring = FocusRing::of(window->focusWidget()))
                ring->refresh();
        return false;
    }
};

FocusRing::FocusRing(QWidget* control, Placement placement, Outline outline)
    : QObject(control), control_(control), placement_(placement), outline_(std::move(outline)) {
    setObjectName(QStringLiteral("focusRing"));
    control_->installEventFilter(this);
    InputWatch::ensure();
}

FocusRing::~FocusRing() {
    dropOverlay();
    watchAncestors(nullptr);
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
    return control_->hasFocus() && control_->isVisible() && keyboardLast();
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
    if (watched != control_) {
        // One of the widgets the band is drawn across.
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::ParentChange:
            refresh();
            break;
        default:
            break;
        }
        return false;
    }
    switch (event->type()) {
    case QEvent::FocusIn:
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

QWidget* FocusRing::host() const {
    const QRect band = this->band().boundingRect().toAlignedRect();
    QWidget* host = control_->parentWidget();
    // A window or a scroll view's viewport cuts what lies outside it anyway.
    auto last = [](const QWidget* widget) {
        const auto* area = qobject_cast<const QAbstractScrollArea*>(widget->parentWidget());
        return widget->isWindow() || (area && area->viewport() == widget);
    };
    while (host && !last(host) && !host->rect().contains(band.translated(control_->mapTo(host, QPoint()))))
        host = host->parentWidget();
    return host;
}

void FocusRing::watchAncestors(QWidget* host) {
    QList<QPointer<QWidget>> now;
    // No host when the control is going: it is not read then.
    for (QWidget* widget = host ? control_->parentWidget() : nullptr; widget && widget != host;
         widget = widget->parentWidget())
        now << widget;
    if (now == ancestors_)
        return;
    for (const QPointer<QWidget>& widget : std::as_const(ancestors_))
        if (widget)
            widget->removeEventFilter(this);
    ancestors_ = now;
    for (const QPointer<QWidget>& widget : std::as_const(ancestors_))
        widget->installEventFilter(this);
}

void FocusRing::refresh() {
    if (placement_ == Placement::inside) {
        control_->update();
        return;
    }
    QWidget* host = isShown() ? this->host() : nullptr;
    if (!host || (overlay_ && overlay_->parentWidget() != host))
        dropOverlay();
    watchAncestors(host);
    if (!host)
        return;
    if (!overlay_)
        overlay_ = new Overlay(*this, host);
    overlay_->setGeometry(band().boundingRect().toAlignedRect().translated(control_->mapTo(host, QPoint())));
    overlay_->raise();
    overlay_->show();
    overlay_->update();
}

namespace {

bool takesTab(const QWidget* widget) {
    return widget->focusPolicy() & Qt::TabFocus;
}

// Whether `control` in `area` can take the keyboard: enabled, taking Tab, and hidden by none between them. A
// widget just added to a shown layout shows on the next turn of the event loop, hidden till then but not
// by anyone.
bool takesKeyboard(const QWidget* control, const QWidget* area) {
    if (!control->isEnabled() || !takesTab(control))
        return false;
    for (const QWidget* widget = control; widget && widget != area; widget = widget->parentWidget())
        if (widget->isHidden() && widget->testAttribute(Qt::WA_WState_ExplicitShowHide))
            return false;
    return true;
}

// Of `widgets`, the nearest to place `at` that can take the keyboard, the later first when two are as near;
// none when none can.
QWidget* nearest(const QList<QWidget*>& widgets, qsizetype at, const std::function<bool(QWidget*)>& takes) {
    for (qsizetype step = 0; step < widgets.size(); ++step)
        for (const qsizetype i : {at + step, at - step})
            if (i >= 0 && i < widgets.size() && takes(widgets[i]))
                return widgets[i];
    return nullptr;
}

// The controls in each of `widgets` (which may not be shown yet), in order, enabled or not.
QList<QWidget*> controls(const QList<QWidget*>& widgets) {
    QList<QWidget*> out;
    for (QWidget* widget : widgets) {
        if (takesTab(widget))
            out << widget;
        for (QWidget* child : widget->findChildren<QWidget*>())
            if (child->isVisibleTo(widget) && takesTab(child))
                out << child;
    }
    return out;
}

} // namespace

void handOnKeyboard(const QList<QWidget*>& old, const QList<QWidget*>& now) {
    QWidget* focus = old.isEmpty() ? nullptr : old.front()->window()->focusWidget();
    if (!focus || std::none_of(old.begin(), old.end(),
                               [focus](QWidget* w) { return w == focus || w->isAncestorOf(focus); }))
        return;
    const QList<QWidget*> after = controls(now);
    auto enabled = [](QWidget* widget) { return widget->isEnabled(); };
    QWidget* heir = nullptr;
    if (!focus->objectName().isEmpty())
        for (QWidget* widget : after)
            if (!heir && widget->objectName() == focus->objectName() && enabled(widget))
                heir = widget;
    if (!heir && !after.isEmpty())
        heir =
            nearest(after, std::clamp<qsizetype>(controls(old).indexOf(focus), 0, after.size() - 1), enabled);
    if (heir)
        heir->setFocus(Qt::OtherFocusReason);
}

KeyboardHold::KeyboardHold(QWidget* area) : area_(area) {
    area->setProperty(holdKey, area->property(holdKey).toInt() + 1);
    QWidget* focus = area->window()->focusWidget();
    if (focus && area->isAncestorOf(focus))
        focus_ = focus;
}

KeyboardHold::~KeyboardHold() {
    if (!area_)
        return;
    const int holds = area_->property(holdKey).toInt() - 1;
    area_->setProperty(holdKey, holds > 0 ? QVariant(holds) : QVariant());
    if (holds > 0)
        return;
    QWidget* focus = area_->window()->focusWidget();
    if (!focus)
        focus = focus_;
    if (!focus || !area_->isAncestorOf(focus) || takesKeyboard(focus, area_))
        return;
    // The area's widgets in the order Tab goes through them, the rebuilt ones last.
    QList<QWidget*> chain;
    const QWidget* window = area_->window();
    for (QWidget* widget = window->nextInFocusChain(); widget && widget != window;
         widget = widget->nextInFocusChain())
        if (area_->isAncestorOf(widget))
            chain << widget;
    const QWidget* area = area_;
    if (QWidget* heir = nearest(chain, chain.indexOf(focus),
                                [area](QWidget* widget) { return takesKeyboard(widget, area); }))
        heir->setFocus(Qt::OtherFocusReason);
    else
        // Rather none at all than one that takes no keys.
        focus->clearFocus();
}

bool KeyboardHold::holds(const QWidget* area) {
    return area->property(holdKey).toInt() > 0;
}

} // namespace tw
