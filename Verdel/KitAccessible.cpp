/*
 * Describes the kit's self-drawn widgets to Qt's accessibility layer through a factory that
 * installKitAccessibility registers once. The factory checks a widget in a fixed order: a hidden
 * mark becomes an invisible, nameless graphic; a top-level window with a role property becomes a
 * plain QAccessibleWidget of that role; a KitAccessibleElement becomes a KitAccessibleWidget that
 * reads its role, name, states, actions and range from the element. The texts an element draws are
 * exposed as DrawnTextAccessible children ahead of its widget children. These are made on demand,
 * registered with QAccessible, and deleted with their parent. describeWindow and
 * hideFromAccessibility set a property, then drop any description already made so that the next
 * query goes through the factory again.
 */
#include "Verdel/KitAccessible.h"

#include <QAccessibleWidget>
#include <QPointer>
#include <QWidget>
#include <QWindow>
#include <vector>

namespace tw {

QWindow* KitAccessiblePart::window() const {
    return owner_ ? owner_->window()->windowHandle() : nullptr;
}

QAccessibleInterface* KitAccessiblePart::parent() const {
    return QAccessible::queryAccessibleInterface(owner_);
}

// Only the name is reported, and only while the index is still below the owner's count, which can
// shrink after the part was made.
QString KitAccessiblePart::text(QAccessible::Text t) const {
    return t == QAccessible::Name && isValid() ? partName() : QString();
}

// partRect is in the owner's coordinates, while assistive tools work on screen: a part at (10,4)
// in a widget whose top-left is at (200,100) on screen reports (210,104) with the same size.
QRect KitAccessiblePart::rect() const {
    if (!isValid())
        return {};
    const QRect local = partRect();
    return QRect(owner_->mapToGlobal(local.topLeft()), local.size());
}

// Carries only the owner's enabled and visible flags; an invalid part reports an empty state.
QAccessible::State KitAccessiblePart::state() const {
    QAccessible::State s;
    if (!isValid())
        return s;
    s.disabled = !owner_->isEnabled();
    s.invisible = !owner_->isVisible();
    return s;
}

namespace {

// A text an element draws itself, as static text among the element's children.
class DrawnTextAccessible : public KitAccessiblePart {
public:
    // `index` is the part's position in element->accessibleTexts().
    DrawnTextAccessible(QWidget* widget, KitAccessibleElement* element, int index)
        : KitAccessiblePart(widget, index), element_(element) {}

    QAccessible::Role role() const override { return QAccessible::StaticText; }

protected:
    // Read afresh on each call, so a part whose index has passed the end turns invalid rather than
    // reading out of range.
    int partCount() const override { return int(element_->accessibleTexts().size()); }
    QString partName() const override { return drawn().text; }
    QRect partRect() const override { return drawn().rect; }

private:
    // Reached only through partName and partRect, which text() and rect() call after isValid() has
    // held.
    KitAccessibleElement::DrawnText drawn() const { return element_->accessibleTexts().at(index()); }

    KitAccessibleElement* element_;
};

class KitAccessibleWidget : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    // The role is read once here; the base class keeps it.
    KitAccessibleWidget(QWidget* widget, KitAccessibleElement* element)
        : QAccessibleWidget(widget, element->accessibleRole()), element_(element) {}
    // The drawn-text parts were registered by this object, so it deletes them by id when it goes.
    ~KitAccessibleWidget() override {
        for (QAccessible::Id id : drawnIds_)
            QAccessible::deleteAccessibleInterface(id);
    }

    // The texts the element draws come first, then its widget children.
    int childCount() const override { return drawnCount() + QAccessibleWidget::childCount(); }
    // Negative indexes give null. Indexes at or past the drawn count go to the widget's own
    // children, shifted: with 2 drawn texts, index 3 is widget child 1.
    QAccessibleInterface* child(int index) const override {
        const int drawn = drawnCount();
        if (index < 0)
            return nullptr;
        if (index >= drawn)
            return QAccessibleWidget::child(index - drawn);
        // Creates every missing part up to `index`, each with its own position as index, so
        // drawnIds_[i] always holds part i and keeps the same id across calls.
        while (int(drawnIds_.size()) <= index)
            drawnIds_.push_back(QAccessible::registerAccessibleInterface(
                new DrawnTextAccessible(widget(), element_, int(drawnIds_.size()))));
        return QAccessible::accessibleInterface(drawnIds_[size_t(index)]);
    }
    // A drawn part matches only while its index is still below the current count. A widget child's
    // index is shifted by that count (widget child 0 with 2 drawn texts gives 2), and -1 passes
    // through unchanged.
    int indexOfChild(const QAccessibleInterface* child) const override {
        const int drawn = drawnCount();
        for (int i = 0; i < int(drawnIds_.size()) && i < drawn; ++i)
            if (QAccessible::accessibleInterface(drawnIds_[size_t(i)]) == child)
                return i;
        const int index = QAccessibleWidget::indexOfChild(child);
        return index < 0 ? index : drawn + index;
    }
    // Widget children are tried first, then each drawn text by its screen rectangle; child(i)
    // creates any part not made yet.
    QAccessibleInterface* childAt(int x, int y) const override {
        if (QAccessibleInterface* found = QAccessibleWidget::childAt(x, y))
            return found;
        for (int i = 0; i < drawnCount(); ++i)
            if (child(i)->rect().contains(x, y))
                return child(i);
        return nullptr;
    }

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) {
            // A name given later through setAccessibleName() replaces the one the widget was built with.
            const QString given = widget()->accessibleName();
            return given.isEmpty() ? element_->accessibleLabel() : given;
        }
        // Only a range element reports a value; otherwise this falls through to the base text.
        if (t == QAccessible::Value)
            if (auto range = element_->accessibleRange())
                return QString::number(range->value);
        return QAccessibleWidget::text(t);
    }

    // An element answering nullopt leaves the base flags untouched.
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        if (auto checked = element_->accessibleChecked()) {
            s.checkable = true;
            s.checked = *checked;
        }
        if (auto selected = element_->accessibleSelected()) {
            s.selectable = true;
            s.selected = *selected;
        }
        return s;
    }

    // The test is whether accessibleChecked has a value, not what it is: a toggle that is off
    // still offers the toggle action.
    QStringList actionNames() const override {
        QStringList names = QAccessibleWidget::actionNames();
        if (element_->accessibleActs())
            names.prepend(element_->accessibleChecked() ? toggleAction() : pressAction());
        return names;
    }

    // A disabled widget runs no action, not even a base one. Press and toggle both call
    // accessiblePress, and its result is ignored.
    void doAction(const QString& name) override {
        if (!widget()->isEnabled())
            return;
        if ((name == pressAction() || name == toggleAction()) && element_->accessibleActs())
            element_->accessiblePress();
        else
            QAccessibleWidget::doAction(name);
    }

    // The value interface is given only while a range exists; the getters below dereference
    // accessibleRange() without a check.
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ValueInterface && element_->accessibleRange())
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QVariant currentValue() const override { return element_->accessibleRange()->value; }
    void setCurrentValue(const QVariant& value) override {
        if (widget()->isEnabled())
            element_->accessibleSetValue(value.toDouble());
    }
    QVariant maximumValue() const override { return element_->accessibleRange()->upper; }
    QVariant minimumValue() const override { return element_->accessibleRange()->lower; }
    // No step of our own: the slider takes every value.
    QVariant minimumStepSize() const override { return 0.0; }

private:
    // Read from the element on each call, so the count follows what the element draws now.
    int drawnCount() const { return int(element_->accessibleTexts().size()); }

    KitAccessibleElement* element_;
    // Mutable because the const child() creates the parts lazily.
    mutable std::vector<QAccessible::Id> drawnIds_;
};

// Set by hideFromAccessibility on decoration.
constexpr char hiddenKey[] = "vdAccessibilityHidden";
// Set by describeWindow: the role of a top-level window.
constexpr char windowRoleKey[] = "vdAccessibleWindowRole";

// A mark kept from assistive tools: a graphic with no text of any kind, and always flagged
// invisible on top of the base state.
class KitHiddenWidget : public QAccessibleWidget {
public:
    explicit KitHiddenWidget(QWidget* widget) : QAccessibleWidget(widget, QAccessible::Graphic) {}
    QString text(QAccessible::Text) const override { return {}; }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.invisible = true;
        return s;
    }
};

// Hidden wins over a window role and over an element. The role applies only to a top-level window,
// and nullptr leaves every other object to Qt's own descriptions.
QAccessibleInterface* kitAccessible(const QString&, QObject* object) {
    if (!object || !object->isWidgetType())
        return nullptr;
    auto* widget = static_cast<QWidget*>(object);
    if (widget->property(hiddenKey).toBool())
        return new KitHiddenWidget(widget);
    if (const QVariant role = widget->property(windowRoleKey); role.isValid() && widget->isWindow())
        return new QAccessibleWidget(widget, QAccessible::Role(role.toInt()));
    if (auto* element = dynamic_cast<KitAccessibleElement*>(widget))
        return new KitAccessibleWidget(widget, element);
    return nullptr;
}

} // namespace

// The static's initializer runs once, even with concurrent first calls, so the factory is
// installed a single time.
void installKitAccessibility() {
    static const bool installed = [] {
        QAccessible::installFactory(kitAccessible);
        return true;
    }();
    (void)installed;
}

// Returns early when no assistive client is active, the widget is not an element, or the index is
// outside its drawn texts. child(index) makes the part's interface if needed, so the event names a
// real object.
void drawnTextChanged(QWidget* widget, int index) {
    const auto* element = dynamic_cast<KitAccessibleElement*>(widget);
    if (!QAccessible::isActive() || !element || index < 0 || index >= element->accessibleTexts().size())
        return;
    if (QAccessibleInterface* access = QAccessible::queryAccessibleInterface(widget)) {
        QAccessibleEvent event(access->child(index), QAccessible::NameChanged);
        QAccessible::updateAccessibility(&event);
    }
}

// An unchanged name returns at once. Visible widgets, or any widget when accessibility is
// inactive, take the name the usual way.
void renameForAccessibility(QWidget* widget, const QString& name) {
    if (widget->accessibleName() == name)
        return;
    if (widget->isVisible() || !QAccessible::isActive()) {
        widget->setAccessibleName(name);
        return;
    }
    // Off screen the name is only kept: Qt would announce it all the same, and a screen reader reads it
    // when the control shows. The event goes nowhere while the name is set.
    const QAccessible::UpdateHandler previous = QAccessible::installUpdateHandler([](QAccessibleEvent*) {});
    widget->setAccessibleName(name);
    // Restored right after the one call; leaving the empty handler would silence every later
    // event.
    QAccessible::installUpdateHandler(previous);
}

namespace {

// A description made before the property was set would outlive it.
void forgetDescription(QWidget* widget) {
    // Deleting the cached description makes the next query build a new one through the factory,
    // which then sees the property.
    if (QAccessibleInterface* made = QAccessible::queryAccessibleInterface(widget))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

} // namespace

// The role is stored as an int and read back with toInt() by the factory; it takes effect only
// while the widget is a window.
void describeWindow(QWidget* window, QAccessible::Role role) {
    installKitAccessibility();
    window->setProperty(windowRoleKey, int(role));
    forgetDescription(window);
}

void hideFromAccessibility(QWidget* widget) {
    installKitAccessibility();
    widget->setProperty(hiddenKey, true);
    // A named mark is described as one before it is hidden.
    forgetDescription(widget);
}

} // namespace tw
