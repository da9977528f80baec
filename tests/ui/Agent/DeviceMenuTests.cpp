/*
 * Tests the device menu that DeviceMenu::fill builds for one saved headphone on top of the agent's
 * simulated services. Each test makes a DeviceRig, which saves the device and prepares a simulated
 * headphone. The test then calls readBattery, reach and ageBattery, in that order when it uses
 * them. After that it opens a fresh menu or asks for the status text. The checks cover the visible
 * lines, the settings each item writes, and rendered light and dark pictures.
 */
#include "MenuRig.h"
#include "UI/DeviceMenu.h"
#include "Verdel/VDColor.h"
#include "tests/ui/Verdel/KitRig.h"

#include <QDir>
#include <QPainter>
#include <QTest>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tw::test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using Headphone = sim::SimBluetooth::Headphone;

const std::string kAddress = "AA:BB:CC:DD:EE:01"; // as saved
// saved() and ageBattery find the device only through this form, so it must equal
// normalizedAddress(kAddress).
const std::string kKey = "aa-bb-cc-dd-ee-01";     // as the services key it

// absent still pairs the headphone in the simulated world but never tells the Bluetooth service,
// so the service holds no phase for it.
enum class Phase { absent, disconnected, connecting, connected, disconnecting, failed };

// The agent's services with one saved headphone, brought to a phase the way a user would.
struct DeviceRig : AgentRig {
    // Replaces every saved device with this one. The headphone is only kept in `paired` and joins
    // the world in reach(), so reach can still adjust it first.
    explicit DeviceRig(DeviceSetting device = defaultDevice()) {
        settings.setDevices({device});
        auto headphone = sim::SimBluetooth::quickHeadphone(device.address, device.name);
        // Cleared so that only the failed phase scripts connection outcomes.
        headphone.firstAttempts = {};
        paired = headphone;
    }

    static DeviceSetting defaultDevice() {
        DeviceSetting d;
        d.address = kAddress;
        d.name = "Studio Buds";
        return d;
    }

    // Pairs `paired` with the world, so call it once per rig and after readBattery when a reading
    // is wanted.
    void reach(Phase phase) {
        if (phase == Phase::failed)
            paired.firstAttempts = {{ioreturn::timeout, 0}, {ioreturn::timeout, 0}};
        // The three phases that begin from a live link start connected in the world; disconnected
        // is reached by taking that link down.
        paired.connected =
            phase == Phase::disconnected || phase == Phase::connected || phase == Phase::disconnecting;
        world.bluetooth.pair(paired);
        switch (phase) {
        case Phase::absent:
            break;
        case Phase::disconnected:
            // Refresh makes the service see the live link; the disconnect then needs the 1 s
            // advance to finish, as ConnectItemsActOnTheDevice also shows.
            s().bluetooth.refresh();
            s().bluetooth.disconnect(kAddress);
            clock.advance(1);
            break;
        case Phase::connected:
            s().bluetooth.refresh();
            break;
        case Phase::connecting:
            // Holding the Bluetooth queue keeps the toggle's work pending, so the phase stays at
            // connecting when the menu is opened.
            btQueue().setMode(sim::SimQueue::Mode::hold);
            s().bluetooth.toggle(kAddress);
            break;
        case Phase::disconnecting:
            s().bluetooth.refresh();
            // Same hold as above, so the disconnect stays in progress.
            btQueue().setMode(sim::SimQueue::Mode::hold);
            s().bluetooth.disconnect(kAddress);
            break;
        case Phase::failed:
            // With both scripted attempts timing out, 2 s of clock is enough for this user connect
            // to end in failure.
            s().bluetooth.connect(kAddress, ConnectReason::user);
            clock.advance(2);
            break;
        }
    }

    // A battery reading of the left and right earbuds and the case, read now.
    void readBattery() {
        // These percentages are the L 80, R 75 and Case 50 that the status tests expect.
        world.registry.add({sim::World::batteryServiceClass, PlistDictionary{{"DeviceAddress", kAddress},
                                                                             {"BatteryPercentLeft", 80},
                                                                             {"BatteryPercentRight", 75},
                                                                             {"BatteryPercentCase", 50}}});
        // The 1 s advance makes the reading strictly older than its read time before ageBattery
        // measures it.
        s().battery.refresh({{kAddress, "Studio Buds"}});
        clock.advance(1);
    }
    // Advances the clock until the reading is exactly `seconds` old.
    void ageBattery(double seconds) {
        // Measures the current age from readAt and advances by the remainder. For example,
        // readBattery then reach(connected) leaves an age of 1 s, so ageBattery(599) advances 598
        // s. Throws if no reading is stored under kKey.
        const auto age = std::chrono::duration<double>(clock.date() - s().battery.levels().at(kKey).readAt);
        clock.advance(seconds - age.count());
    }

    // The rig's headphone as saved now.
    DeviceSetting saved() const {
        // Comparing normalised addresses finds the device whatever form was saved, such as the
        // hyphenated one in StatusTextByPhaseAndBatteryAge.
        for (const auto& d : settings.devices())
            if (normalizedAddress(d.address) == kKey)
                return d;
        // Once a test removes the device, it must read settings.devices() instead of this.
        throw std::logic_error("the headphone is not saved");
    }
    // Reads the live services and the settings as they are at the call, not at the last open().
    std::string status() { return DeviceMenu::status(s(), saved()); }

    // A fresh menu for the saved device, as an opening builds it.
    std::unique_ptr<QMenu> open() {
        // Every call builds a new menu from the settings of that moment; items already built keep
        // whatever they were filled with.
        auto menu = std::make_unique<QMenu>();
        DeviceMenu::fill(*menu, s(), saved());
        return menu;
    }
    // The queue that reach() puts on hold to freeze a phase in progress.
    sim::SimQueue& btQueue() { return clock.simQueue("tonwell.bluetooth"); }

    Headphone paired;
};

// Default device with only the name replaced.
DeviceSetting withName(std::string name) {
    auto d = DeviceRig::defaultDevice();
    d.name = std::move(name);
    return d;
}

// The status line and the connect items, per phase and "Connect Only".
TEST(DeviceMenu, ConnectItemsFollowThePhase) {
    struct Case {
        Phase phase;
        bool connectOnly;
        std::vector<std::string> head; // the items above the first separator
    };
    const std::vector<Case> cases{
        {Phase::absent, false, {"Not connected (disabled)", "Connect"}},
        {Phase::absent, true, {"Not connected (disabled)", "Connect"}},
        {Phase::connecting, false, {"Connecting… (disabled)", "Connect"}},
        {Phase::connecting, true, {"Connecting… (disabled)", "Connect"}},
        {Phase::connected, false, {"Connected (disabled)", "Disconnect"}},
        {Phase::connected, true, {"Connected (disabled)", "Use for Sound Output", "Disconnect"}},
        {Phase::disconnecting, true, {"Disconnecting… (disabled)", "Connect"}},
        {Phase::failed, false, {"The device did not answer (disabled)", "Connect"}},
        {Phase::failed, true, {"The device did not answer (disabled)", "Connect"}},
    };
    // A fresh rig per case, because reach pairs the headphone and may only run once.
    for (const auto& c : cases) {
        auto d = DeviceRig::defaultDevice();
        d.connectOnly = c.connectOnly;
        DeviceRig rig(d);
        rig.reach(c.phase);
        auto menu = rig.open();
        auto shown = lines(*menu);
        // The head is everything before the first "---", or the whole menu if there is none. Only
        // connected with "Connect Only" adds "Use for Sound Output".
        auto separator = std::find(shown.begin(), shown.end(), "---");
        EXPECT_EQ(std::vector<std::string>(shown.begin(), separator), c.head)
            << "phase " << int(c.phase) << ", connect only " << c.connectOnly;
    }
}

TEST(DeviceMenu, ListsEveryOptionInOrder) {
    auto d = DeviceRig::defaultDevice();
    // pinInput false and connectOnWake true show up below as an unchecked "Keep Music Quality" and
    // a checked "Connect After Wake".
    d.pinInput = false;
    d.connectOnWake = true;
    DeviceRig rig(d);
    auto menu = rig.open();
    EXPECT_THAT(lines(*menu), ElementsAre("Not connected (disabled)", "Connect", "---", "✓ Show in Menu Bar",
                                          "Keep Music Quality", "Connect Only", "✓ Connect After Wake",
                                          "Disconnect Before Sleep", "Icon >", "Hotkey: None >", "---",
                                          "Remove Studio Buds"));
    EXPECT_TRUE(menu->toolTipsVisible());
    EXPECT_EQ(shownToolTip(*item(*menu, "Connect Only")),
              "Clicking the icon or pressing the hotkey never disconnects; it moves the sound back to Studio "
              "Buds.");
    // No item carries a keyboard shortcut.
    for (auto* action : menu->actions())
        EXPECT_TRUE(action->shortcut().isEmpty());
}

TEST(DeviceMenu, ConnectItemsActOnTheDevice) {
    // An ordinary connected device: the toggle disconnects.
    {
        DeviceRig rig;
        rig.reach(Phase::connected);
        // Index 1 is the toggle that follows the disabled status line.
        rig.open()->actions().at(1)->trigger();
        EXPECT_EQ(rig.s().bluetooth.phase(kKey)->kind, BluetoothManager::Phase::Kind::disconnecting);
    }
    // "Connect Only": "Use for Sound Output" gives the sound back and stays connected; "Disconnect" really
    // disconnects.
    auto d = DeviceRig::defaultDevice();
    d.connectOnly = true;
    DeviceRig rig(d);
    rig.reach(Phase::connected);
    std::vector<std::string> given;
    // Records the address handed to the connected callback, which arrives in normalised form.
    rig.s().bluetooth.onConnected = [&](const std::string& address, ConnectReason) {
        given.push_back(address);
    };
    auto menu = rig.open();
    item(*menu, "Use for Sound Output")->trigger();
    EXPECT_THAT(given, ElementsAre(kKey));
    EXPECT_EQ(rig.s().bluetooth.phase(kKey)->kind, BluetoothManager::Phase::Kind::connected);
    item(*menu, "Disconnect")->trigger();
    EXPECT_EQ(rig.s().bluetooth.phase(kKey)->kind, BluetoothManager::Phase::Kind::disconnecting);
    // One second lets the disconnect finish.
    rig.clock.advance(1);
    EXPECT_EQ(rig.s().bluetooth.phase(kKey)->kind, BluetoothManager::Phase::Kind::disconnected);
    // Not connected: "Connect" connects.
    rig.open()->actions().at(1)->trigger();
    EXPECT_EQ(rig.s().bluetooth.phase(kKey)->kind, BluetoothManager::Phase::Kind::connecting);
}

TEST(DeviceMenu, StatusTextByPhaseAndBatteryAge) {
    struct Case {
        Phase phase;
        std::optional<double> batteryAge;
        std::string text;
    };
    // The battery figures appear only when connected and while the reading is younger than 600 s:
    // 599 shows them, 600 and 3600 do not.
    const std::vector<Case> cases{
        {Phase::absent, std::nullopt, "Not connected"},
        {Phase::absent, 10, "Not connected"},
        {Phase::disconnected, std::nullopt, "Not connected"},
        {Phase::connecting, 10, "Connecting…"},
        {Phase::connected, std::nullopt, "Connected"},
        {Phase::connected, 0, "Connected · L 80 % · R 75 % · Case 50 %"},
        {Phase::connected, 599, "Connected · L 80 % · R 75 % · Case 50 %"},
        {Phase::connected, 600, "Connected"},
        {Phase::connected, 3600, "Connected"},
        {Phase::disconnecting, 10, "Disconnecting…"},
        {Phase::failed, std::nullopt, "The device did not answer"},
    };
    for (const auto& c : cases) {
        DeviceRig rig;
        // The reading is taken before reach and aged after it, so that its age at the check is
        // exactly batteryAge.
        if (c.batteryAge)
            rig.readBattery();
        rig.reach(c.phase);
        if (c.batteryAge)
            rig.ageBattery(*c.batteryAge);
        EXPECT_EQ(rig.status(), c.text) << "phase " << int(c.phase) << ", age " << c.batteryAge.value_or(-1);
        // The menu's first line is the same text, disabled.
        auto menu = rig.open();
        EXPECT_EQ(describe(*menu->actions().front()), c.text + " (disabled)");
    }
    // The phase and the reading are looked up by the normalised address, whatever form was saved.
    auto d = DeviceRig::defaultDevice();
    // Saved in the normalised form, then queried below with the upper-case colon form; both must
    // resolve to the same phase and reading.
    d.address = "aa-bb-cc-dd-ee-01";
    DeviceRig rig(d);
    rig.readBattery();
    rig.reach(Phase::connected);
    auto upper = d;
    upper.address = kAddress;
    EXPECT_EQ(DeviceMenu::status(rig.s(), upper), "Connected · L 80 % · R 75 % · Case 50 %");
}

// Each option inverts the value stored when it is chosen, which may differ from what the menu showed.
TEST(DeviceMenu, OptionFlipsReadTheStoredValueWhenChosen) {
    struct Case {
        const char* title;
        // A pointer to member lets one loop flip each boolean option.
        bool DeviceSetting::*field;
    };
    const std::vector<Case> cases{{"Show in Menu Bar", &DeviceSetting::showInMenuBar},
                                  {"Keep Music Quality", &DeviceSetting::pinInput},
                                  {"Connect Only", &DeviceSetting::connectOnly},
                                  {"Connect After Wake", &DeviceSetting::connectOnWake},
                                  {"Disconnect Before Sleep", &DeviceSetting::disconnectOnSleep}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        auto other = DeviceRig::defaultDevice();
        other.address = "11:22:33:44:55:66";
        other.name = "Desk Speaker";
        DeviceRig rig;
        // The rig's device is placed second, so index 1 is the one under test and index 0 must
        // come through unchanged.
        rig.settings.setDevices({other, rig.saved()});
        const DeviceSetting before = rig.settings.devices()[1];
        const bool shown = before.*(c.field);

        auto menu = rig.open();
        ASSERT_EQ(describe(*item(*menu, c.title)), (shown ? "✓ " : "") + std::string(c.title));
        // Changed elsewhere (the settings program) between opening and choosing.
        auto devices = rig.settings.devices();
        // Example: if the menu showed true, the stored value becomes false here, and the choice
        // below sets it back to true.
        devices[1].*(c.field) = !shown;
        rig.settings.setDevices(devices);
        item(*menu, c.title)->trigger();
        auto after = rig.settings.devices();
        EXPECT_EQ(after[1].*(c.field), shown) << "inverted the stored value, not the shown one";
        EXPECT_EQ(after[0], other);
        auto expected = before;
        expected.*(c.field) = shown;
        EXPECT_EQ(after[1], expected) << "only that field changed";

        // Two openings, two choices: back to the first value.
        item(*rig.open(), c.title)->trigger();
        item(*rig.open(), c.title)->trigger();
        EXPECT_EQ(rig.settings.devices()[1].*(c.field), shown);
    }
}

TEST(DeviceMenu, ActionsOfARemovedDeviceWriteNothing) {
    DeviceRig rig;
    auto menu = rig.open();
    auto icons = submenu(*menu, "Icon");
    auto hotkey = submenu(*menu, "Hotkey");
    // The menu stays open while its device disappears from the settings.
    rig.settings.setDevices({});
    const auto posts = rig.local.posted().size();
    for (const char* title : {"Show in Menu Bar", "Keep Music Quality", "Connect Only", "Connect After Wake",
                              "Disconnect Before Sleep"})
        item(*menu, title)->trigger();
    item(*icons, "Speaker")->trigger();
    item(*hotkey, "Record Hotkey…")->trigger();
    // Gives any deferred work a chance to run before counting posts.
    rig.clock.advance(1);
    EXPECT_EQ(rig.local.posted().size(), posts);
    EXPECT_TRUE(rig.settings.devices().empty());
}

TEST(DeviceMenu, IconSubmenuChecksTheSavedKindAndStoresTheChoice) {
    struct Case {
        std::string word;
        std::string checked;
    };
    // Older or unknown words, and the empty word, fall back to Earbuds or Headphones as listed.
    const std::vector<Case> cases{{"earbuds", "Earbuds"},       {"airpods", "Earbuds"},
                                  {"airpodsPro", "Earbuds"},    {"headphones", "Headphones"},
                                  {"airpodsMax", "Headphones"}, {"banana", "Headphones"},
                                  {"", "Headphones"},           {"speaker", "Speaker"}};
    for (const auto& c : cases) {
        auto d = DeviceRig::defaultDevice();
        d.icon = c.word;
        DeviceRig rig(d);
        auto menu = rig.open();
        auto* icons = submenu(*menu, "Icon");
        ASSERT_NE(icons, nullptr);
        EXPECT_EQ(plainMenuText(icons->title()), "Icon");
        std::vector<std::string> expected;
        for (std::string title : {"Earbuds", "Headphones", "Speaker"})
            expected.push_back((title == c.checked ? "✓ " : "") + title);
        EXPECT_THAT(lines(*icons), ElementsAreArray(expected)) << "saved " << c.word;
    }

    DeviceRig rig;
    auto menu = rig.open();
    auto* icons = submenu(*menu, "Icon");
    for (auto* action : icons->actions()) {
        EXPECT_FALSE(action->icon().isNull()) << describe(*action);
        // Accepts icons without fixed sizes; icons that do have sizes must render at 16.
        EXPECT_TRUE(action->icon().availableSizes().isEmpty() || !action->icon().pixmap(16).isNull());
    }
    // Stores the lower-case word, not the shown title.
    item(*icons, "Speaker")->trigger();
    EXPECT_EQ(rig.saved().icon, "speaker");
    item(*submenu(*rig.open(), "Icon"), "Earbuds")->trigger();
    EXPECT_EQ(rig.saved().icon, "earbuds");
}

TEST(DeviceMenu, HotkeySubmenu) {
    DeviceRig rig;
    auto menu = rig.open();
    auto* hotkey = submenu(*menu, "Hotkey");
    ASSERT_NE(hotkey, nullptr);
    EXPECT_EQ(plainMenuText(hotkey->title()), "Hotkey: None");
    EXPECT_THAT(lines(*hotkey), ElementsAre("Record Hotkey…", "Clear (disabled)"));

    // A cancelled recording leaves the shortcut as it was.
    item(*hotkey, "Record Hotkey…")->trigger();
    // Lets the recording finish without a key, which leaves no hotkey saved.
    rig.clock.advance(1);
    EXPECT_FALSE(rig.saved().hotkey);

    auto devices = rig.settings.devices();
    devices[0].hotkey = HotkeyCombo{40, HotkeyCombo::commandKey | HotkeyCombo::shiftKey};
    rig.settings.setDevices(devices);
    menu = rig.open();
    hotkey = submenu(*menu, "Hotkey");
    EXPECT_EQ(plainMenuText(hotkey->title()), "Hotkey: ⇧⌘K");
    // Index 9 counts the status line, Connect, the separator, five options and Icon before the
    // hotkey entry.
    EXPECT_EQ(describe(*menu->actions().at(9)), "Hotkey: ⇧⌘K >");
    EXPECT_THAT(lines(*hotkey), ElementsAre("Record Hotkey…", "Clear"));
    item(*hotkey, "Clear")->trigger();
    EXPECT_FALSE(rig.saved().hotkey);
}

TEST(DeviceMenu, RemoveDropsTheDeviceAtOnce) {
    DeviceRig rig;
    auto other = DeviceRig::defaultDevice();
    other.address = "11:22:33:44:55:66";
    other.name = "Desk Speaker";
    rig.settings.setDevices({rig.saved(), other});
    auto menu = rig.open();
    item(*menu, "Remove Studio Buds")->trigger();
    // Only that device goes; the other stays as it was.
    EXPECT_THAT(rig.settings.devices(), ElementsAre(other));
}

// Names are text: '&' is no mnemonic marker, markup stays as written.
TEST(DeviceMenu, NamesShowAsWritten) {
    DeviceRig rig(withName("Tom & Jerry <b>Pro</b>"));
    auto menu = rig.open();
    auto* remove = menu->actions().back();
    // The '&' is doubled in the raw text so the menu shows it literally instead of using it as a
    // mnemonic marker.
    EXPECT_EQ(remove->text(), "Remove Tom && Jerry <b>Pro</b>");
    EXPECT_EQ(plainMenuText(remove->text()), "Remove Tom & Jerry <b>Pro</b>");
    EXPECT_EQ(shownToolTip(*item(*menu, "Connect Only")),
              "Clicking the icon or pressing the hotkey never disconnects; it moves the sound back to Tom & "
              "Jerry <b>Pro</b>.");
    remove->trigger();
    EXPECT_TRUE(rig.settings.devices().empty());
}

// The menu of a connected "Connect Only" earbud with a fresh reading, its icon submenu beside it.
TEST(DeviceMenu, Pictures) {
    for (auto appearance : {AppearanceName::light, AppearanceName::dark}) {
        kitrig::SharedSettings look(appearance);
        auto d = DeviceRig::defaultDevice();
        d.connectOnly = true;
        d.icon = "airpodsPro";
        d.hotkey = HotkeyCombo{40, HotkeyCombo::commandKey | HotkeyCombo::shiftKey};
        DeviceRig rig(d);
        rig.readBattery();
        rig.reach(Phase::connected);
        auto menu = rig.open();
        auto* icons = submenu(*menu, "Icon");
        menu->adjustSize();
        icons->adjustSize();
        // The picture has three gaps across (left, between the menus, right) and two gaps down,
        // all drawn at twice the scale.
        const int scale = 2, gap = 16;
        const QImage main = kitrig::render(*menu, scale);
        const QImage side = kitrig::render(*icons, scale);
        const QSize size(gap * 3 + menu->width() + icons->width(), gap * 2 + menu->height());
        QImage picture(size * scale, QImage::Format_ARGB32_Premultiplied);
        picture.setDevicePixelRatio(scale);
        picture.fill(VD::paper.resolve(appearance));
        QPainter painter(&picture);
        painter.drawImage(QPoint(gap, gap), main);
        painter.drawImage(
            QPoint(gap * 2 + menu->width(), gap + menu->actionGeometry(item(*menu, "Icon")).top()), side);
        painter.end();

        // The checked icon entry shows its glyph in the ink of the appearance.
        const QColor ink = VD::ink.resolve(appearance);
        bool inked = false;
        // The search covers only the left third of the submenu, where the glyphs are drawn; a
        // pixel within 60 of the ink colour counts as a hit.
        const QImage glyphs = side.copy(QRect(QPoint(0, 0), QSize(icons->width(), icons->height()) * scale));
        for (int y = 0; y < glyphs.height() && !inked; ++y)
            for (int x = 0; x < glyphs.width() / 3 && !inked; ++x)
                inked = kitrig::near(glyphs.pixelColor(x, y), ink, 60);
        EXPECT_TRUE(inked) << rawValue(appearance).toStdString();

        // Each appearance writes its own PNG under the build directory.
        QDir().mkpath(TW_BINARY_DIR "/pictures");
        EXPECT_TRUE(
            picture.save(QString(TW_BINARY_DIR "/pictures/device-menu-") + rawValue(appearance) + ".png"));
    }
}

} // namespace
} // namespace tw::test
