#pragma once

#include "Shared/DeviceSetting.h"

#include <string>

class QMenu;

namespace tw {

class Services;

// The menu of one saved headphone, the same from its menu-bar icon and from its row in the status panel,
// and the short status text they show. Keeps no state: every menu is built from the saved device, the live
// phase and the battery readings, and every action reads the saved devices again when it runs.
namespace DeviceMenu {

// "Not connected", "Connecting…", "Connected", "Connected · " and a fresh battery summary,
// "Disconnecting…", or the failure message.
std::string status(const Services& s, const DeviceSetting& device);

// Appends the device's items to `menu`, which the caller made and shows. The items' closures hold `s`,
// which must outlive the menu.
void fill(QMenu& menu, Services& s, const DeviceSetting& device);

} // namespace DeviceMenu

} // namespace tw
