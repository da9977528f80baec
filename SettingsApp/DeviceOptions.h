#pragma once

#include "SettingsApp/AgentLink.h"
#include "SettingsApp/PaneScaffolding.h"
#include "Shared/DeviceIcon.h"
#include "Shared/DeviceSetting.h"
#include "Shared/Settings.h"
#include "Verdel/VDBinding.h"

#include <QList>
#include <QWidget>
#include <optional>

namespace tw {

class ShortcutRecorder;
class VDGroup;
class VDSegmented;
class VDSwitchRow;

// The options of one saved headphone: two boxes of rows, each reading and writing one field of the
// device's entry in the stored device list. The entry is the first whose normalised address is the
// device's; a write changes that field alone, keeps the entry's address as it was stored and stores the
// whole list again. The options keep no copy of the settings: every row reads the store when it is shown.
class DeviceOptions : public QWidget {
    Q_OBJECT
public:
    // `device` is the pane's copy of the saved entry: every row's value while the entry is gone, the
    // address that finds the entry, and the shortcut shown.
    DeviceOptions(AgentLink& link, DeviceSetting device, QWidget* parent = nullptr);

    const DeviceSetting& device() const { return device_; }
    // The pane's newer copy of the same device; every row shows the store's values again.
    void setDevice(const DeviceSetting& device);

    // A binding of one field of the device's stored entry.
    template <typename T> VDBinding<T> bind(T DeviceSetting::*field) {
        return {[this, field] {
                    const std::vector<DeviceSetting> list = link_.settings().devices();
                    const std::optional<std::size_t> i = entry(list);
                    return i ? list[*i].*field : device_.*field;
                },
                [this, field](const T& value) { write(field, value); }};
    }
    // The icon field as a choice: a stored name of earlier versions or one unknown shows as the icon it
    // stands for; a choice stores its raw value.
    VDBinding<DeviceIcon> icon();

    QList<VDGroup*> groups() const { return {first_, second_}; }
    ShortcutRecorder* recorder() const { return recorder_; }

private:
    // The index of the first stored entry with the device's normalised address.
    std::optional<std::size_t> entry(const std::vector<DeviceSetting>& list) const;
    // Stores the field in the device's entry, when there is one, then finishes the write in any case.
    template <typename T> void write(T DeviceSetting::*field, const T& value) {
        std::vector<DeviceSetting> list = link_.settings().devices();
        if (const std::optional<std::size_t> i = entry(list)) {
            list[*i].*field = value;
            link_.settings().setDevices(list);
        }
        finishWrite(link_);
    }
    void refresh();

    AgentLink& link_;
    DeviceSetting device_;
    QList<VDSwitchRow*> switches_;
    QList<VDSegmented*> segmented_;
    ShortcutRecorder* recorder_;
    VDGroup* first_;
    VDGroup* second_;
};

} // namespace tw
