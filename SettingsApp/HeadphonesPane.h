#pragma once

#include "Shared/DeviceSetting.h"
#include "Verdel/KitAccessible.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QMenu;
class QVBoxLayout;

namespace tw {

class AgentLink;
class DeviceOptions;
class FocusRing;
class GroupLabel;
class KitText;
class KitWrappedText;
class PaneStack;
class VDButton;
class VDDisc;
class VDGroup;

// One saved device in the Headphones pane: its disc, name and status line, and a button that asks the
// agent to connect or disconnect it. A click anywhere else in the row picks the device, and so do Space and
// Return while the row has the keyboard. For assistive tools a container of its texts and button, named by
// the device and its state, selected while highlighted, whose press picks the device.
class HeadphoneRow : public QWidget, public KitAccessibleElement {
    Q_OBJECT
public:
    static constexpr int minimumHeight = 44;

    HeadphoneRow(AgentLink& link, const DeviceSetting& device, std::function<void(const std::string&)> pick,
                 QWidget* parent = nullptr);

    // Shows the device as it is saved now, its phase and battery, and whether it is highlighted.
    void refresh(const DeviceSetting& device, bool selected);

    const std::string& address() const { return address_; }
    bool selected() const { return selected_; }
    VDDisc* disc() const { return disc_; }
    KitText* name() const { return name_; }
    KitWrappedText* status() const { return status_; }
    VDButton* button() const { return button_; }

    QAccessible::Role accessibleRole() const override { return QAccessible::Grouping; }
    // "Pebble Buds, Connected".
    QString accessibleLabel() const override;
    std::optional<bool> accessibleSelected() const override { return selected_; }
    bool accessibleActs() const override { return true; }
    bool accessiblePress() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    AgentLink& link_;
    std::string address_;
    std::function<void(const std::string&)> pick_;
    bool selected_ = false;
    bool pressed_ = false;
    VDDisc* disc_;
    KitText* name_;
    KitWrappedText* status_;
    VDButton* button_;
    FocusRing* focusRing_;
};

// The Headphones page: the saved headphones with their live state and a connect button each, or the
// Bluetooth permission while the agent lacks it; adding a paired device from a menu at the mouse and
// removing the current one; and the current device's options. It keeps nothing of its own but the device
// the user picked last; the rest comes from the link each time.
class HeadphonesPane : public QWidget {
    Q_OBJECT
public:
    explicit HeadphonesPane(AgentLink& link, QWidget* parent = nullptr);

    // The normalised address the user picked last; none at first, also when it is no longer saved.
    const std::optional<std::string>& selection() const { return selection_; }
    // The picked device when it is saved, else the first saved device, else none.
    std::optional<DeviceSetting> currentDevice() const;

    VDGroup* group() const { return group_; }
    // The Bluetooth row or the empty-state row; none while devices are listed.
    QWidget* firstRow() const { return firstRow_; }
    QList<HeadphoneRow*> rows() const { return rows_; }
    VDButton* addButton() const { return add_; }
    VDButton* removeButton() const { return remove_; }
    // Below the box, only with a current device.
    GroupLabel* optionsLabel() const { return label_; }
    DeviceOptions* options() const { return options_; }

    // The add menu as a click on "Add…" opens it, not shown; the caller owns it.
    QMenu* makeAddMenu();

protected:
    // Up and Down move the keyboard between the saved devices' rows.
    void keyPressEvent(QKeyEvent* event) override;

private:
    // What decides the box's rows: the first block and the saved addresses in order.
    struct Shape {
        enum class Kind { access, denied, empty, devices } kind;
        std::vector<std::string> addresses;
        bool operator==(const Shape&) const = default;
    };
    Shape shape() const;
    void refresh();
    void rebuildGroup(const Shape& shape);
    // Lays out the box and, with a current device, its caption and options.
    void arrange();
    void pick(const std::string& address);
    void openAddMenu();
    void add(const std::string& address, const std::string& name);
    void removeCurrent();

    AgentLink& link_;
    std::optional<std::string> selection_;
    PaneStack* stack_;
    QWidget* body_;
    QVBoxLayout* column_;
    std::optional<Shape> shape_;
    VDGroup* group_ = nullptr;
    QWidget* firstRow_ = nullptr;
    QList<HeadphoneRow*> rows_;
    VDButton* add_ = nullptr;
    VDButton* remove_ = nullptr;
    GroupLabel* label_ = nullptr;
    QString labelText_;
    DeviceOptions* options_ = nullptr;
};

} // namespace tw
