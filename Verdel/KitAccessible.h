#pragma once

#include <QAccessible>
#include <QList>
#include <QPointer>
#include <QRect>
#include <QString>
#include <optional>

class QWidget;

namespace tw {

// What a self-drawn kit widget tells assistive tools. A widget that derives from this is described by
// it wherever Qt has no standard description of its own; `installKitAccessibility()` must have run. A
// name set with QWidget::setAccessibleName() wins over `accessibleLabel()`, and tells assistive tools.
class KitAccessibleElement {
public:
    struct Range {
        double lower = 0;
        double upper = 0;
        double value = 0;
    };

    virtual ~KitAccessibleElement() = default;

    virtual QAccessible::Role accessibleRole() const = 0;
    virtual QString accessibleLabel() const = 0;
    // Whether pressing the element does something: only then is a press (or toggle) action offered.
    virtual bool accessibleActs() const { return false; }
    // The press action of buttons, toggles and other elements that act; false when nothing was done.
    virtual bool accessiblePress() { return false; }
    // A toggle's state.
    virtual std::optional<bool> accessibleChecked() const { return std::nullopt; }
    // A choice among siblings (a segment, a sidebar row): selectable, and selected when true.
    virtual std::optional<bool> accessibleSelected() const { return std::nullopt; }
    // A slider's range and value, and an adjustment made through assistive technology.
    virtual std::optional<Range> accessibleRange() const { return std::nullopt; }
    virtual void accessibleSetValue(double) {}

    // A text the element draws itself, and where it lies in the element's widget.
    struct DrawnText {
        QString text;
        QRect rect;
    };
    // The texts it draws itself, read by assistive tools as static texts ahead of its widget children.
    virtual QList<DrawnText> accessibleTexts() const { return {}; }
};

// A part that a widget draws itself (a segment, a text) and that assistive tools meet as a childless element
// of the widget's own: named, placed and shown as the part is, disabled and hidden with the widget.
class KitAccessiblePart : public QAccessibleInterface {
public:
    KitAccessiblePart(QWidget* owner, int index) : owner_(owner), index_(index) {}

    bool isValid() const override { return owner_ && index_ < partCount(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override;
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int) const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text t) const override;
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override;
    QAccessible::State state() const override;

protected:
    QWidget* owner() const { return owner_; }
    int index() const { return index_; }
    // Read only while the part is valid.
    virtual int partCount() const = 0;
    virtual QString partName() const = 0;
    virtual QRect partRect() const = 0;

private:
    QPointer<QWidget> owner_;
    int index_;
};

// Installs the factory once per process.
void installKitAccessibility();

// Tells assistive tools that the text `widget` draws at `index` of its drawn texts reads differently now;
// nothing when the widget draws no such text.
void drawnTextChanged(QWidget* widget, int index);

// Gives `widget` this accessible name. Qt tells assistive tools of every name set, the same one again too,
// and on controls not on screen; this tells them only of a new one on a control that shows, so that
// redrawing a view that keeps its names, or one about to show, says nothing.
void renameForAccessibility(QWidget* widget, const QString& name);

// Describes a top-level window to assistive tools as a window of `role` (QAccessible::Window, which the
// desktop's bus shows as a frame, or QAccessible::Dialog) named by its accessible name or else its title,
// in place of the plain client area a bare widget is. Installs the factory.
void describeWindow(QWidget* window, QAccessible::Role role);

// Keeps a decorative widget (a mark beside the text that names it) out of what assistive tools read: it
// is reported invisible, which they skip. Installs the factory.
void hideFromAccessibility(QWidget* widget);

} // namespace tw
