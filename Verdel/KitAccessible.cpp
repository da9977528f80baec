#include "Verdel/KitAccessible.h"

#include <QAccessibleWidget>
#include <QWidget>

namespace tw {

namespace {

class KitAccessibleWidget : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    KitAccessibleWidget(QWidget* widget, KitAccessibleElement* element)
        : QAccessibleWidget(widget, element->accessibleRole()), element_(element) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) {
            // A name given later through setAccessibleName() replaces the one the widget was built with.
            const QString given = widget()->accessibleName();
            return given.isEmpty() ? element_->accessibleLabel() : given;
        }
        if (t == QAccessible::Value)
            if (auto range = element_->accessibleRange())
                return QString::number(range->value);
        return QAccessibleWidget::text(t);
    }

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

    QStringList actionNames() const override {
        QStringList names = QAccessibleWidget::actionNames();
        if (element_->accessibleRole() != QAccessible::Slider &&
            element_->accessibleRole() != QAccessible::StaticText)
            names.prepend(element_->accessibleChecked() ? toggleAction() : pressAction());
        return names;
    }

    void doAction(const QString& name) override {
        if (!widget()->isEnabled())
            return;
        if (name == pressAction() || name == toggleAction())
            element_->accessiblePress();
        else
            QAccessibleWidget::doAction(name);
    }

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
    KitAccessibleElement* element_;
};

// Set by hideFromAccessibility on decoration.
constexpr char hiddenKey[] = "vdAccessibilityHidden";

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

QAccessibleInterface* kitAccessible(const QString&, QObject* object) {
    if (!object || !object->isWidgetType())
        return nullptr;
    auto* widget = static_cast<QWidget*>(object);
    if (widget->property(hiddenKey).toBool())
        return new KitHiddenWidget(widget);
    if (auto* element = dynamic_cast<KitAccessibleElement*>(widget))
        return new KitAccessibleWidget(widget, element);
    return nullptr;
}

} // namespace

void installKitAccessibility() {
    static const bool installed = [] {
        QAccessible::installFactory(kitAccessible);
        return true;
    }();
    (void)installed;
}

void hideFromAccessibility(QWidget* widget) {
    installKitAccessibility();
    widget->setProperty(hiddenKey, true);
    // A description made before (a named mark is described as one) would outlive the property.
    if (QAccessibleInterface* made = QAccessible::queryAccessibleInterface(widget))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

} // namespace tw
