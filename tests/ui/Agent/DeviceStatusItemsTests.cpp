#include "Shared/Settings.h"
#include "UI/DeviceStatusItems.h"
#include "UI/QMenuStatusMenu.h"
#include "tests/support/AgentRig.h"
#include "tests/ui/Platform/StripPicture.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QWidget>
#include <gtest/gtest.h>

namespace tw::test {
namespace {

using Phase = BluetoothManager::Phase;
using sim::SimBluetooth;
using Battery = sim::World::Battery;

const std::string kBudsAddress = "AA:BB:CC:DD:EE:01";
const std::string kBudsKey = "aa-bb-cc-dd-ee-01";
const std::string kMaxAddress = "aa-bb-cc-dd-ee-02";
const std::string kSpeakerAddress = "aa-bb-cc-dd-ee-03";

// The agent's services over a fresh simulated Mac with its menu bar, and the
// device items under test.
struct ItemsRig {
    AgentRig rig;
    DeviceStatusItems items{rig.s()};

    ~ItemsRig() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    // Pairs a quick headphone and saves it.
    DeviceSetting save(const std::string& address, const std::string& name,
                       const std::string& icon = "headphones") {
        rig.world.bluetooth.pair(SimBluetooth::quickHeadphone(address, name));
        DeviceSetting d;
        d.address = address;
        d.name = name;
        d.icon = icon;
        auto devices = rig.settings.devices();
        devices.push_back(d);
        rig.settings.setDevices(devices);
        return d;
    }
    std::shared_ptr<StatusItem> item(const std::string& address) {
        return rig.strip.item(DeviceStatusItems::autosavePrefix + normalizedAddress(address));
    }
    std::vector<std::string> shown() const {
        std::vector<std::string> names;
        for (const auto& item : rig.strip.items())
            names.push_back(item->identifier());
        return names;
    }
    Phase phase(const std::string& address) {
        return rig.s().bluetooth.phase(normalizedAddress(address)).value_or(Phase::disconnected());
    }
    void connect(const std::string& address) {
        rig.s().bluetooth.connect(normalizedAddress(address), ConnectReason::user);
        rig.clock.advance(5);
        ASSERT_EQ(phase(address), Phase::connected());
    }
    // A battery reading of the device taken now, then aged by `age` seconds.
    void read(const std::string& address, Battery battery, double age) {
        rig.world.setBattery(address, battery);
        rig.s().battery.refresh({{address, "x"}});
        rig.clock.advance(1);
        ASSERT_TRUE(rig.s().battery.levels().contains(normalizedAddress(address)));
        rig.clock.advance(age - 1);
    }
    // The open device menu of an item, if any.
    QMenu* openMenu(const std::string& address) {
        auto menu = std::dynamic_pointer_cast<QMenuStatusMenu>(item(address)->menu());
        return menu && menu->menu()->isVisible() ? menu->menu() : nullptr;
    }
};

// Items exist only while Bluetooth is allowed always, one per shown device in
// saved order, reused across refreshes; a device made wanted again returns to
// its place.
TEST(DeviceStatusItems, FollowThePermissionAndTheShownDevices) {
    ItemsRig r;
    r.save(kBudsAddress, "Buds");
    r.save(kMaxAddress, "Max");
    auto speaker = r.save(kSpeakerAddress, "Speaker");

    for (auto refused : {BluetoothAuthorization::notDetermined, BluetoothAuthorization::denied,
                         BluetoothAuthorization::restricted}) {
        r.rig.world.bluetooth.setAuthorization(refused);
        r.items.refresh();
        EXPECT_TRUE(r.items.items().empty());
        EXPECT_TRUE(r.rig.strip.items().empty());
    }
    r.rig.world.bluetooth.setAuthorization(BluetoothAuthorization::allowedAlways);
    r.items.refresh();
    // Made in saved order, each new one left of the last.
    EXPECT_EQ(r.shown(), (std::vector<std::string>{"aa-bb-cc-dd-ee-03", "aa-bb-cc-dd-ee-02", kBudsKey}));
    const auto buds = r.item(kBudsAddress);
    ASSERT_TRUE(buds);
    EXPECT_EQ(buds->autosaveName(), "Tonwell.device.aa-bb-cc-dd-ee-01");
    EXPECT_EQ(buds->length(), StatusItem::Length::variable);
    r.items.refresh();
    EXPECT_EQ(r.item(kBudsAddress), buds);

    auto devices = r.rig.settings.devices();
    devices[1].showInMenuBar = false;
    r.rig.settings.setDevices(devices);
    r.items.refresh();
    EXPECT_EQ(r.shown(), (std::vector<std::string>{"aa-bb-cc-dd-ee-03", kBudsKey}));
    devices[1].showInMenuBar = true;
    r.rig.settings.setDevices(devices);
    r.items.refresh();
    EXPECT_EQ(r.shown(), (std::vector<std::string>{"aa-bb-cc-dd-ee-03", "aa-bb-cc-dd-ee-02", kBudsKey}));

    r.rig.world.bluetooth.setAuthorization(BluetoothAuthorization::denied);
    r.items.refresh();
    EXPECT_TRUE(r.rig.strip.items().empty());
    EXPECT_FALSE(buds->screenRect());
}

// Icon, look, badge, tool tip and label by phase and battery reading; a reading
// counts while younger than 600 s.
TEST(DeviceStatusItems, DrawEachPhaseAndFreshBadge) {
    enum class Setup { none, connecting, connected, disconnecting, failed };
    struct Case {
        const char* what;
        Setup setup;
        std::optional<Battery> battery;
        double age;
        bool dimmed;
        std::string title;
        std::string status;
    } cases[] = {
        {"never connected", Setup::none, std::nullopt, 0, true, "", "Not connected"},
        {"connecting", Setup::connecting, std::nullopt, 0, false, "", "Connecting…"},
        {"connected, no reading", Setup::connected, std::nullopt, 0, false, "", "Connected"},
        {"connected, 599 s", Setup::connected, Battery{80, 75, 50, {}, true}, 599, false, " 75%",
         "Connected · L 80 % · R 75 % · Case 50 %"},
        {"connected, 600 s", Setup::connected, Battery{80, 75, 50, {}, true}, 600, false, "", "Connected"},
        {"connected, case only", Setup::connected, Battery{{}, {}, 50, {}, true}, 10, false, "",
         "Connected · Case 50 %"},
        {"disconnecting", Setup::disconnecting, std::nullopt, 0, true, "", "Disconnecting…"},
        {"failed", Setup::failed, std::nullopt, 0, true, "", "Connection timed out"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ItemsRig r;
        r.save(kBudsAddress, "Studio <b>Buds</b> & Co", "airpodsPro");
        switch (c.setup) {
        case Setup::none:
            break;
        case Setup::connecting:
            r.rig.s().bluetooth.toggle(kBudsKey);
            break;
        case Setup::connected:
            r.connect(kBudsAddress);
            break;
        case Setup::disconnecting:
            r.connect(kBudsAddress);
            r.rig.s().bluetooth.toggle(kBudsKey);
            break;
        case Setup::failed:
            r.rig.world.bluetooth.scriptConnect(
                kBudsAddress, std::vector<SimBluetooth::Outcome>(8, {ioreturn::timeout, 1}));
            r.rig.s().bluetooth.toggle(kBudsKey);
            r.rig.clock.advance(60);
            ASSERT_EQ(r.phase(kBudsAddress).kind, Phase::Kind::failed);
            break;
        }
        if (c.battery)
            r.read(kBudsAddress, *c.battery, c.age);
        const std::string status = c.setup == Setup::failed ? r.phase(kBudsAddress).message : c.status;
        r.items.refresh();

        const auto item = r.item(kBudsAddress);
        ASSERT_TRUE(item);
        ASSERT_TRUE(item->image());
        auto expected = StatusImage::glyph("buds", 18, 2, true);
        expected.accessibilityDescription = "Studio <b>Buds</b> & Co";
        EXPECT_EQ(*item->image(), expected);
        EXPECT_EQ(item->appearsDisabled(), c.dimmed);
        EXPECT_EQ(item->title(), c.title);
        EXPECT_EQ(item->font(), (StatusFont{11, StatusFont::Weight::regular, true}));
        EXPECT_EQ(item->imagePosition(), StatusImagePosition::imageLeading);
        EXPECT_EQ(item->toolTip(), "Studio <b>Buds</b> & Co: " + status);
        EXPECT_EQ(item->accessibilityLabel(), "Studio <b>Buds</b> & Co, " + status);
    }
}

// The saved icon word picks the glyph; older words read as earbuds or
// headphones.
TEST(DeviceStatusItems, IconFollowsTheSavedWord) {
    const std::pair<const char*, const char*> cases[] = {
        {"earbuds", "buds"},    {"airpods", "buds"},  {"airpodsPro", "buds"}, {"headphones", "head"},
        {"airpodsMax", "head"}, {"anything", "head"}, {"speaker", "speaker"},
    };
    for (const auto& [word, glyph] : cases) {
        ItemsRig r;
        r.save(kBudsAddress, "Buds", word);
        r.items.refresh();
        EXPECT_EQ(r.item(kBudsAddress)->image()->name, glyph) << word;
    }
}

// A device saved as "AA:BB:…" is keyed, phased, read and clicked as "aa-bb-…".
TEST(DeviceStatusItems, UpperCaseColonAddressMatchesItsKey) {
    ItemsRig r;
    r.save(kBudsAddress, "Buds");
    r.connect(kBudsAddress);
    r.read(kBudsAddress, {{}, {}, {}, 64, true}, 5);
    r.items.refresh();
    ASSERT_EQ(r.items.items().size(), 1u);
    const auto item = r.items.items().at(kBudsKey);
    EXPECT_EQ(item->identifier(), kBudsKey);
    EXPECT_EQ(item->autosaveName(), "Tonwell.device." + kBudsKey);
    EXPECT_FALSE(item->appearsDisabled());
    EXPECT_EQ(item->title(), " 64%");
    ASSERT_TRUE(r.rig.strip.click(item->autosaveName()));
    EXPECT_EQ(r.phase(kBudsAddress), Phase::disconnecting());
}

// A plain click toggles; a right click, or a click with Control or Option,
// opens the device menu under the item instead; Command and Shift change
// nothing.
TEST(DeviceStatusItems, ClickTableByButtonAndModifier) {
    struct Case {
        Qt::MouseButton button;
        Qt::KeyboardModifiers modifiers;
        bool opensMenu;
    } cases[] = {
        {Qt::LeftButton, Qt::NoModifier, false},     {Qt::RightButton, Qt::NoModifier, true},
        {Qt::LeftButton, Qt::ControlModifier, true}, {Qt::LeftButton, Qt::AltModifier, true},
        {Qt::LeftButton, Qt::MetaModifier, false},   {Qt::LeftButton, Qt::ShiftModifier, false},
        {Qt::RightButton, Qt::ShiftModifier, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.button << " " << c.modifiers.toInt());
        ItemsRig r;
        r.save(kBudsAddress, "Buds");
        r.items.refresh();
        ASSERT_TRUE(r.rig.strip.click("Tonwell.device." + kBudsKey, c.button, c.modifiers));
        const auto item = r.item(kBudsAddress);
        if (c.opensMenu) {
            EXPECT_EQ(r.phase(kBudsAddress), Phase::disconnected());
            QMenu* menu = r.openMenu(kBudsAddress);
            ASSERT_TRUE(menu);
            EXPECT_TRUE(r.rig.strip.menuOpen(*item));
            // Under the item; moved left only as far as the screen's edge needs.
            EXPECT_EQ(menu->pos().y(), item->screenRect()->bottom());
            EXPECT_EQ(menu->geometry().right() + 1,
                      std::min(item->screenRect()->x + menu->width(), r.rig.strip.window()->width()));
            // Built by the device menu: its first line is the status.
            ASSERT_FALSE(menu->actions().isEmpty());
            EXPECT_EQ(menu->actions().first()->text(), "Not connected");
            menu->hide();
        } else {
            EXPECT_EQ(r.phase(kBudsAddress), Phase::connecting());
            EXPECT_FALSE(item->menu());
        }
    }
}

// After the menu closes the item carries no menu, so a plain click toggles
// instead of reopening it; a choice in the menu still runs after the close.
TEST(DeviceStatusItems, MenuIsDetachedAfterItCloses) {
    ItemsRig r;
    r.save(kBudsAddress, "Buds");
    r.items.refresh();
    const std::string name = "Tonwell.device." + kBudsKey;
    const auto item = r.item(kBudsAddress);

    ASSERT_TRUE(r.rig.strip.click(name, Qt::LeftButton, Qt::AltModifier));
    QMenu* menu = r.openMenu(kBudsAddress);
    ASSERT_TRUE(menu);
    // "Connect", chosen: the menu closes first, then the choice runs.
    QAction* connect = nullptr;
    for (auto* action : menu->actions())
        if (action->text() == "Connect")
            connect = action;
    ASSERT_TRUE(connect);
    menu->hide();
    EXPECT_FALSE(item->menu());
    EXPECT_FALSE(r.rig.strip.menuOpen(*item));
    connect->trigger();
    EXPECT_EQ(r.phase(kBudsAddress), Phase::connecting());
    r.rig.clock.advance(5);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    ASSERT_TRUE(r.rig.strip.click(name));
    EXPECT_FALSE(item->menu());
    EXPECT_EQ(r.phase(kBudsAddress), Phase::disconnecting());
}

// A click on an item whose device was just removed does nothing; the next
// refresh removes the item.
TEST(DeviceStatusItems, ClickAfterTheDeviceWasRemovedDoesNothing) {
    ItemsRig r;
    r.save(kBudsAddress, "Buds");
    r.items.refresh();
    r.rig.settings.removeDevice(kBudsAddress);
    for (auto button : {Qt::LeftButton, Qt::RightButton}) {
        ASSERT_TRUE(r.rig.strip.click("Tonwell.device." + kBudsKey, button));
        EXPECT_FALSE(r.rig.s().bluetooth.phase(kBudsKey));
        EXPECT_FALSE(r.item(kBudsAddress)->menu());
    }
    r.items.refresh();
    EXPECT_FALSE(r.item(kBudsAddress));
}

// The strip with three devices: connected with a badge, connecting, and failed;
// light and dark.
TEST(DeviceStatusItems, Picture) {
    ItemsRig r;
    r.save(kBudsAddress, "Buds", "earbuds");
    r.save(kMaxAddress, "Max", "headphones");
    r.save(kSpeakerAddress, "Speaker", "speaker");
    r.connect(kBudsAddress);
    r.read(kBudsAddress, {80, 42, 50, {}, true}, 30);
    r.rig.world.bluetooth.scriptConnect(kSpeakerAddress,
                                        std::vector<SimBluetooth::Outcome>(8, {ioreturn::timeout, 1}));
    r.rig.s().bluetooth.toggle(normalizedAddress(kSpeakerAddress));
    r.rig.clock.advance(60);
    ASSERT_EQ(r.phase(kSpeakerAddress).kind, Phase::Kind::failed);
    r.rig.s().bluetooth.toggle(normalizedAddress(kMaxAddress));
    r.items.refresh();
    // A main item beside them, pressed.
    auto main = r.rig.strip.statusItem(StatusItem::Length::square);
    main->setImage(StatusImage::mark("tonwell", 16));
    main->setHighlighted(true);

    EXPECT_TRUE(saveStripPicture(r.rig.strip, 260, "device-status-items"));
    r.rig.strip.removeStatusItem(main);
}

} // namespace
} // namespace tw::test
