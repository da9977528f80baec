#pragma once

#include "Platform/Dispatch.h"
#include "Platform/StatusBar.h"

#include <map>
#include <memory>
#include <optional>
#include <string>

namespace tw {

class Services;

// One menu-bar item per saved headphone the user chose to show, while Bluetooth
// is allowed: a plain click connects or disconnects it, a right, Control or
// Option click opens its device menu under the item. The items follow the saved
// devices and are redrawn from each device's phase and battery reading at every
// refresh. Main thread only.
class DeviceStatusItems {
public:
    // The services, and the status bar in them, must outlive this.
    explicit DeviceStatusItems(Services& s);
    // Takes its items out of the menu bar.
    ~DeviceStatusItems();
    DeviceStatusItems(const DeviceStatusItems&) = delete;
    DeviceStatusItems& operator=(const DeviceStatusItems&) = delete;

    // Brings the items in line with the saved devices and redraws every one.
    void refresh();
    // The items' action.
    void clicked(StatusItem& button, const std::optional<StatusEvent>& event);
    // A device menu closed: the items that carried it carry none again, so that
    // their next click acts.
    void menuDidClose(const StatusMenu& menu);

    // By normalised address.
    const std::map<std::string, std::shared_ptr<StatusItem>>& items() const { return items_; }

    static constexpr const char* autosavePrefix = "Tonwell.device.";

private:
    std::shared_ptr<StatusItem> make(const std::string& key);

    Services& s_;
    std::map<std::string, std::shared_ptr<StatusItem>> items_;
    LifetimeToken lifetime_;
};

} // namespace tw
