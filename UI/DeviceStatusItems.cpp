/*
 * Keeps one status-bar item per saved device marked for the menu bar, keyed by normalised address,
 * and only while Bluetooth authorisation is allowedAlways. refresh() drops items whose device is
 * no longer wanted, creates missing ones with make(), and redraws each from the phase and a fresh
 * battery badge. Every item's action reaches clicked() through a lifetime-token guard. A plain
 * click toggles the connection, while other clicks build a device menu, attach it and click the
 * item again. The menu's close callback detaches it again through menuDidClose().
 */
#include "UI/DeviceStatusItems.h"

#include "Services/Services.h"
#include "Shared/DeviceIcon.h"
#include "Shared/HotkeyCombo.h"
#include "Shared/Settings.h"
#include "UI/ActionItem.h"
#include "UI/DeviceMenu.h"
#include "UI/QMenuStatusMenu.h"

#include <QMenu>
#include <algorithm>
#include <set>
#include <vector>

namespace tw {

namespace {

using Kind = BluetoothManager::Phase::Kind;

// Headphones, and any value not listed, fall through to "head".
const char* glyphOf(DeviceIcon icon) {
    switch (icon) {
    case DeviceIcon::earbuds:
        return "buds";
    case DeviceIcon::speaker:
        return "speaker";
    case DeviceIcon::headphones:
        break;
    }
    return "head";
}

} // namespace

DeviceStatusItems::DeviceStatusItems(Services& s) : s_(s) {}

DeviceStatusItems::~DeviceStatusItems() {
    for (const auto& [key, item] : items_)
        s_.machine.statusBar.removeStatusItem(item);
}

void DeviceStatusItems::refresh() {
    std::vector<DeviceSetting> wanted;
    // Without allowedAlways, nothing is wanted, so the sweep below removes every item.
    if (s_.machine.bluetooth.authorization() == BluetoothAuthorization::allowedAlways)
        for (const auto& device : s_.machine.settings.devices())
            if (device.showInMenuBar)
                wanted.push_back(device);

    std::set<std::string> keys;
    for (const auto& device : wanted)
        keys.insert(normalizedAddress(device.address));
    // Items whose key is no longer among the wanted devices leave the status bar and the map.
    for (auto it = items_.begin(); it != items_.end();) {
        if (keys.contains(it->first)) {
            ++it;
            continue;
        }
        s_.machine.statusBar.removeStatusItem(it->second);
        it = items_.erase(it);
    }

    const auto now = s_.machine.dispatch.date();
    for (const auto& device : wanted) {
        const auto key = normalizedAddress(device.address);
        // operator[] adds an empty slot for a new key, and make() fills it.
        auto& item = items_[key];
        if (!item)
            item = make(key);

        // A device with no known phase is drawn as disconnected.
        const auto phase = s_.bluetooth.phase(key).value_or(BluetoothManager::Phase::disconnected());
        auto image = StatusImage::glyph(glyphOf(DeviceIcon::saved(device.icon)), 18, 2, true);
        image.accessibilityDescription = device.name;
        item->setImage(image);

        std::string title;
        if (phase.kind == Kind::connected) {
            const auto& levels = s_.battery.levels();
            const auto reading = levels.find(key);
            if (reading != levels.end() && reading->second.isFresh(now))
                if (const auto badge = reading->second.badge())
                    title = " " + std::to_string(*badge) + "%";
        }
        // The item looks disabled unless its device is connected or connecting.
        item->setAppearsDisabled(phase.kind != Kind::connected && phase.kind != Kind::connecting);
        item->setTitle(title);
        item->setImagePosition(StatusImagePosition::imageLeading);
        item->setFont(StatusFont{11, StatusFont::Weight::regular, true});

        const auto status = DeviceMenu::status(s_, device);
        item->setToolTip(device.name + ": " + status);
        item->setAccessibilityLabel(device.name + ", " + status);
    }
}

std::shared_ptr<StatusItem> DeviceStatusItems::make(const std::string& key) {
    auto item = s_.machine.statusBar.statusItem(StatusItem::Length::variable);
    // The autosave name is the prefix followed by the normalised address.
    item->setAutosaveName(autosavePrefix + key);
    // The identifier stores the key that clicked() reads back to find the device.
    item->setIdentifier(key);
    item->setAction(
        [this, alive = lifetime_.weak()](StatusItem& button, const std::optional<StatusEvent>& event) {
            if (LifetimeToken::alive(alive))
                clicked(button, event);
        });
    // Both left and right mouse-up send the action, so clicked() can tell them apart.
    item->setSendActionOn(StatusEventType::leftMouseUp | StatusEventType::rightMouseUp);
    return item;
}

void DeviceStatusItems::clicked(StatusItem& button, const std::optional<StatusEvent>& event) {
    const std::string key = button.identifier();
    // An item with an empty identifier is ignored.
    if (key.empty())
        return;
    const auto devices = s_.machine.settings.devices();
    // The click acts only while the device is still saved, comparing normalised addresses on both
    // sides.
    const auto device = std::find_if(devices.begin(), devices.end(), [&](const DeviceSetting& d) {
        return normalizedAddress(d.address) == normalizedAddress(key);
    });
    if (device == devices.end())
        return;
    const auto found = items_.find(key);
    if (found == items_.end())
        return;
    const auto item = found->second;

    // A missing event counts as a plain click.
    const bool opensMenu =
        event && (event->type == StatusEventType::rightMouseUp ||
                  (event->modifierFlags & (HotkeyCombo::optionKey | HotkeyCombo::controlKey)));
    if (!opensMenu) {
        s_.bluetooth.toggle(key);
        return;
    }
    auto* qmenu = new QMenu;
    qmenu->setToolTipsVisible(true);
    applyMenuLook(*qmenu);
    DeviceMenu::fill(*qmenu, s_, *device);
    auto menu = std::make_shared<QMenuStatusMenu>(qmenu);
    // The closure holds the menu weakly, so it does not own the menu it is stored in.
    menu->onClose = [this, alive = lifetime_.weak(), weak = std::weak_ptr<StatusMenu>(menu)] {
        if (!LifetimeToken::alive(alive))
            return;
        if (auto closed = weak.lock())
            menuDidClose(*closed);
    };
    // The menu is attached and the item clicked again so the status bar opens the menu under it.
    item->setMenu(menu);
    item->performClick();
}

void DeviceStatusItems::menuDidClose(const StatusMenu& menu) {
    std::vector<std::shared_ptr<StatusItem>> carrying;
    for (const auto& [key, item] : items_)
        if (item->menu().get() == &menu)
            carrying.push_back(item);
    for (const auto& item : carrying)
        item->setMenu(nullptr);
}

} // namespace tw
