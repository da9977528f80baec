/*
 * Builds the menu of one saved device and the short status text that both the menu-bar item and
 * the status panel show. fill() adds a disabled status line, connect or disconnect items, setting
 * toggles, Icon and Hotkey submenus and a Remove item. Every setting edit goes through change(),
 * which re-reads the saved devices when the item fires, finds the device by normalised address and
 * writes the whole list back. The closures hold the Settings, BluetoothManager and HotkeyRecorder
 * by reference and the address and name by value, so they need the Services alive but not the
 * DeviceSetting passed to fill().
 */
#include "UI/DeviceMenu.h"

#include "Services/Services.h"
#include "Shared/DeviceIcon.h"
#include "UI/ActionItem.h"
#include "Verdel/GlyphName.h"

#include <QMenu>
#include <algorithm>
#include <array>
#include <functional>

namespace tw {

namespace {

using Kind = BluetoothManager::Phase::Kind;

// Changes the first saved entry with the device's normalised address, reading the list at the moment of
// the change; nothing is written when the device is no longer saved.
void change(Settings& settings, const std::string& address, const std::function<void(DeviceSetting&)>& edit) {
    // Works on a copy: the edit lands only through setDevices, which writes the whole list.
    auto devices = settings.devices();
    // Both sides are normalised, so different spellings of one address still match.
    const auto key = normalizedAddress(address);
    auto entry = std::find_if(devices.begin(), devices.end(),
                              [&](const DeviceSetting& d) { return normalizedAddress(d.address) == key; });
    if (entry == devices.end())
        return;
    edit(*entry);
    settings.setDevices(devices);
}

QString text(const std::string& s) {
    return QString::fromStdString(s);
}

void addItem(QMenu& menu, const QString& title, Qt::CheckState state, bool enabled,
             std::function<void()> handler) {
    // Every item is created with the menu as its parent and with empty tooltip text.
    menu.addAction(new ActionItem(title, state, enabled, QString(), std::move(handler), &menu));
}

Qt::CheckState stateOf(bool on) {
    return on ? Qt::Checked : Qt::Unchecked;
}

// A submenu with a plain parent item of the same title.
QMenu& addSubmenu(QMenu& menu, const QString& title) {
    auto* submenu = new QMenu(menuText(title), &menu);
    submenu->setToolTipsVisible(true);
    applyMenuLook(*submenu);
    menu.addMenu(submenu);
    return *submenu;
}

void fillIcons(QMenu& menu, Services& s, const DeviceSetting& d) {
    struct Choice {
        DeviceIcon icon;
        const char* title;
        GlyphName glyph;
    };
    // The checked choice is the one equal to the icon DeviceIcon::saved reads from the stored
    // word.
    static const std::array<Choice, 3> choices{{{DeviceIcon::earbuds, "Earbuds", GlyphName::buds},
                                                {DeviceIcon::headphones, "Headphones", GlyphName::head},
                                                {DeviceIcon::speaker, "Speaker", GlyphName::speaker}}};
    const auto saved = DeviceIcon::saved(d.icon);
    Settings& settings = s.machine.settings;
    for (const auto& choice : choices) {
        auto* item = new ActionItem(
            choice.title, stateOf(choice.icon == saved), true, QString(),
            [&settings, address = d.address, word = std::string(choice.icon.rawValue())] {
                change(settings, address, [&](DeviceSetting& entry) { entry.icon = word; });
            },
            &menu);
        // Each choice shows its glyph as a 16-point black image beside the title.
        item->setIcon(choice.glyph.image(16, Qt::black, true, 1.6));
        menu.addAction(item);
    }
}

void fillHotkey(QMenu& menu, Services& s, const DeviceSetting& d) {
    Settings& settings = s.machine.settings;
    HotkeyRecorder& recorder = s.recorder;
    addItem(menu, QStringLiteral("Record Hotkey…"), Qt::Unchecked, true,
            [&settings, &recorder, address = d.address, name = d.name] {
                // The write waits for the recorder's later callback, and change() re-reads the
                // devices at that moment.
                recorder.record(name, [&settings, address](std::optional<HotkeyCombo> combo) {
                    // Cancelled or closed: the shortcut stays as it was.
                    if (combo)
                        change(settings, address, [&](DeviceSetting& entry) { entry.hotkey = combo; });
                });
            });
    // Clear is enabled only when a hotkey was saved at the time the menu was built.
    addItem(menu, QStringLiteral("Clear"), Qt::Unchecked, d.hotkey.has_value(),
            [&settings, address = d.address] {
                change(settings, address, [](DeviceSetting& entry) { entry.hotkey.reset(); });
            });
}

} // namespace

std::string DeviceMenu::status(const Services& s, const DeviceSetting& device) {
    const auto key = normalizedAddress(device.address);
    const auto phase = s.bluetooth.phase(key);
    // An address with no known phase reads as not connected.
    if (!phase)
        return "Not connected";
    switch (phase->kind) {
    case Kind::disconnected:
        return "Not connected";
    case Kind::connecting:
        return "Connecting…";
    case Kind::connected: {
        const auto& levels = s.battery.levels();
        auto reading = levels.find(key);
        // A battery summary is added only when a reading exists under the same normalised key and
        // is fresh at the dispatch clock's current date.
        if (reading != levels.end() && reading->second.isFresh(s.machine.dispatch.date()))
            return "Connected · " + reading->second.summary();
        return "Connected";
    }
    case Kind::disconnecting:
        return "Disconnecting…";
    case Kind::failed:
        // A failure shows the phase's own message as it is.
        return phase->message;
    }
    // Reached only by a kind outside the listed cases.
    return "Not connected";
}

void DeviceMenu::fill(QMenu& menu, Services& s, const DeviceSetting& d) {
    Settings& settings = s.machine.settings;
    BluetoothManager& bluetooth = s.bluetooth;
    // A copy of the address, captured by the closures below.
    const auto address = d.address;
    const auto phase = bluetooth.phase(normalizedAddress(address));
    const bool connected = phase && phase->kind == Kind::connected;
    menu.setToolTipsVisible(true);
    applyMenuLook(menu);

    // The status line is a disabled action, so it shows but cannot be chosen.
    auto* status = new QAction(menuText(text(DeviceMenu::status(s, d))), &menu);
    status->setEnabled(false);
    menu.addAction(status);

    auto toggle = [&bluetooth, address] { bluetooth.toggle(address); };
    // A connected "Connect Only" device gets two items: the toggle, labelled as sound output, and
    // a separate real disconnect.
    if (connected && d.connectOnly) {
        addItem(menu, QStringLiteral("Use for Sound Output"), Qt::Unchecked, true, toggle);
        // A real disconnect, which the toggle never does for a "Connect Only" device.
        addItem(menu, QStringLiteral("Disconnect"), Qt::Unchecked, true,
                [&bluetooth, address] { bluetooth.disconnect(address); });
    } else {
        // In every other case a single toggle item is added, labelled by the connected state at
        // build time.
        addItem(menu, connected ? QStringLiteral("Disconnect") : QStringLiteral("Connect"), Qt::Unchecked,
                true, toggle);
    }
    menu.addSeparator();

    // Each flip inverts the value stored when it is chosen, not the one the menu showed.
    auto flip = [&](const char* title, bool shown, bool DeviceSetting::*field) {
        // `shown` sets only the check mark. The member pointer lets one closure flip any bool
        // field of the entry it finds.
        auto* item = new ActionItem(
            title, stateOf(shown), true, QString(),
            [&settings, address, field] {
                change(settings, address, [field](DeviceSetting& entry) { entry.*field = !(entry.*field); });
            },
            &menu);
        menu.addAction(item);
        return item;
    };
    flip("Show in Menu Bar", d.showInMenuBar, &DeviceSetting::showInMenuBar);
    flip("Keep Music Quality", d.pinInput, &DeviceSetting::pinInput);
    // The tooltip names the device that sound moves back to.
    flip("Connect Only", d.connectOnly, &DeviceSetting::connectOnly)
        ->setToolTip(plainToolTip(
            QStringLiteral(
                "Clicking the icon or pressing the hotkey never disconnects; it moves the sound back to ") +
            text(d.name) + QStringLiteral(".")));
    flip("Connect After Wake", d.connectOnWake, &DeviceSetting::connectOnWake);
    flip("Disconnect Before Sleep", d.disconnectOnSleep, &DeviceSetting::disconnectOnSleep);

    fillIcons(addSubmenu(menu, QStringLiteral("Icon")), s, d);
    // The submenu's title carries the current combo's display text, or "None".
    const auto hotkey = d.hotkey ? text(d.hotkey->display(s.machine.textInput, s.machine.unicodeText))
                                 : QStringLiteral("None");
    fillHotkey(addSubmenu(menu, QStringLiteral("Hotkey: ") + hotkey), s, d);
    menu.addSeparator();

    // Removal passes the address as saved, not normalised.
    addItem(menu, QStringLiteral("Remove ") + text(d.name), Qt::Unchecked, true,
            [&settings, address] { settings.removeDevice(address); });
}

} // namespace tw
