#pragma once

#include "Core/Bluetooth/BatteryLevels.h"
#include "Shared/DeviceSetting.h"
#include "UI/KeyedRows.h"
#include "UI/PanelRow.h"

#include <QWidget>
#include <array>
#include <optional>
#include <vector>

class QMenu;

namespace tw {

class PanelModel;
class VDBattery;
class VDIconButton;
class VDMenuRow;

// The row of one saved headphone: its connection state, battery cells while a fresh reading exists, a
// Connect / Disconnect button and its options menu. Named "device:<address>".
class DeviceRow : public PanelRow {
    Q_OBJECT
public:
    DeviceRow(PanelModel& model, const DeviceSetting& device, QWidget* parent = nullptr);

    const DeviceSetting& device() const { return device_; }
    // Takes a fresh copy of the saved device and redraws from the services.
    void refresh(const DeviceSetting& device);

    // The battery reading the row shows: only while connected, and only while younger than its maximum age.
    std::optional<BatteryLevels> shownReading() const;

    RowAction* button() const { return button_; }
    VDIconButton* optionsButton() const { return options_; }
    // The cells shown, in order.
    std::vector<VDBattery*> shownCells() const;

private:
    void openOptions();

    PanelModel& model_;
    DeviceSetting device_;
    RowAction* button_;
    VDIconButton* options_;
    QWidget* cells_;
    // Left, right, case, single.
    std::array<VDBattery*, 4> cell_{};
};

// The panel's first section: the caption, one row per saved headphone, and a last row that depends on
// the Bluetooth permission: add a paired device, ask for the permission, or go to System Settings.
class DevicesSection : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* bluetoothPrivacyURL =
        "x-apple.systempreferences:com.apple.preference.security?Privacy_Bluetooth";
    static constexpr const char* bluetoothSettingsURL =
        "x-apple.systempreferences:com.apple.BluetoothSettings";

    explicit DevicesSection(PanelModel& model, QWidget* parent = nullptr);

    // Reads the saved devices, the permission, the phases and the battery cache anew.
    void refresh();

    const KeyedRows<DeviceRow>& rows() const { return rows_; }
    DeviceRow* row(const QString& address) const { return rows_.row(address); }
    // The three forms of the last row; exactly one shows.
    PanelRow* refusedRow() const { return refused_; }
    VDMenuRow* addRow() const { return add_; }
    PanelRow* askRow() const { return ask_; }
    RowAction* askAction() const { return askAction_; }

    // The add-device menu for the saved list: paired audio devices not saved yet, then "Pair a New
    // Device…".
    void fillAddMenu(QMenu& menu, const std::vector<DeviceSetting>& devices);

private:
    void addMenu(const std::vector<DeviceSetting>& devices);
    void requestPermission();

    PanelModel& model_;
    KeyedRows<DeviceRow> rows_;
    PanelRow* refused_;
    VDMenuRow* add_;
    PanelRow* ask_;
    RowAction* askAction_;
    std::vector<DeviceSetting> devices_;
};

} // namespace tw
