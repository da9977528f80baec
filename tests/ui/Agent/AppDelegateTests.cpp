#include "App/AppDelegate.h"
#include "UI/PanelModel.h"
#include "tests/support/AgentRig.h"

#include <gtest/gtest.h>

namespace tw::test {
namespace {

using Auth = BluetoothAuthorization;
const std::string kBuds = "AA:BB:CC:DD:EE:01";
const std::string kBudsKey = "aa-bb-cc-dd-ee-01";

// The delegate over the simulated Mac, with its settings hook recorded.
struct DelegateRig : AgentRig {
    std::unique_ptr<AppDelegate> delegate;
    std::vector<bool> openedSettings;

    DelegateRig() {
        world.bluetooth.setAuthorization(Auth::allowedAlways);
        world.bluetooth.pair(sim::SimBluetooth::quickHeadphone(kBuds, "Buds"));
        delegate = std::make_unique<AppDelegate>(machine, monitor);
        delegate->openSettings = [this](bool guide) { openedSettings.push_back(guide); };
    }
    ~DelegateRig() { delegate.reset(); }

    Services& ds() { return delegate->services(); }
    void save(std::optional<HotkeyCombo> hotkey = std::nullopt, bool pinInput = true) {
        DeviceSetting d;
        d.address = kBuds;
        d.name = "Buds";
        d.hotkey = hotkey;
        d.pinInput = pinInput;
        settings.setDevices({d});
    }
};

TEST(AppDelegate, ManyChangesInOneTurnGiveOneRefreshPass) {
    DelegateRig rig;
    rig.delegate->applicationDidFinishLaunching();
    rig.clock.advance(1.0);
    int passes = rig.delegate->refreshPasses();
    for (int i = 0; i < 5; ++i)
        rig.delegate->refresh();
    rig.clock.runDue();
    EXPECT_EQ(rig.delegate->refreshPasses(), passes + 1);
    // A change after the pass queues the next one.
    rig.delegate->refresh();
    rig.clock.runDue();
    EXPECT_EQ(rig.delegate->refreshPasses(), passes + 2);
}

// One pass for a burst of service changes: the open panel redraws once, the device items are redrawn
// in it and not again until the next change.
TEST(AppDelegate, ARefreshPassRedrawsTheOpenPanelOnceAndTheItemsOnce) {
    DelegateRig rig;
    rig.save();
    rig.delegate->applicationDidFinishLaunching();
    rig.clock.advance(1.0);
    StatusMenuController& menu = *rig.delegate->statusMenu();
    ASSERT_EQ(rig.delegate->deviceItems()->items().size(), 1u);
    StatusItem& buds = *rig.delegate->deviceItems()->items().at(kBudsKey);
    EXPECT_EQ(rig.strip.items().size(), 2u) << "the device item left of the main item";
    ASSERT_TRUE(rig.strip.click(StatusMenuController::autosaveName));
    const int generation = menu.model()->generation();
    const int passes = rig.delegate->refreshPasses();

    buds.setToolTip("stale");
    Services& s = rig.ds();
    for (auto* change : {&s.pinner.onChange, &s.mediaKeys.onChange, &s.volume.onChange, &s.battery.onChange,
                         &s.bluetooth.onChange})
        (*change)();
    rig.clock.runDue();
    EXPECT_EQ(rig.delegate->refreshPasses(), passes + 1);
    EXPECT_EQ(menu.model()->generation(), generation + 1);
    EXPECT_EQ(buds.toolTip(), "Buds: Not connected");

    buds.setToolTip("stale");
    rig.clock.advance(1.0);
    EXPECT_EQ(buds.toolTip(), "stale");
    EXPECT_EQ(menu.model()->generation(), generation + 1);
}

TEST(AppDelegate, WithoutSavedDevicesBluetoothIsNotStartedUntilTheFirstIsAdded) {
    DelegateRig rig;
    rig.world.bluetooth.setAuthorization(Auth::notDetermined);
    rig.world.bluetooth.answerPrompt(Auth::allowedAlways, 2.0);
    rig.delegate->applicationDidFinishLaunching();
    rig.clock.advance(5.0);
    EXPECT_EQ(rig.world.bluetooth.authorization(), Auth::notDetermined); // never asked

    rig.save();
    rig.clock.advance(5.0);
    EXPECT_EQ(rig.world.bluetooth.authorization(), Auth::allowedAlways);
    // Started: a connection the system makes on its own is now seen.
    rig.world.bluetooth.connectOnItsOwn(kBuds);
    rig.clock.advance(3.0);
    auto phase = rig.ds().bluetooth.phase(kBudsKey);
    ASSERT_TRUE(phase);
    EXPECT_EQ(phase->kind, BluetoothManager::Phase::Kind::connected);
}

TEST(AppDelegate, AppVolumeChangesNeitherRefreshNorTouchHotkeys) {
    DelegateRig rig;
    rig.save(HotkeyCombo{40, 0x300});
    rig.delegate->applicationDidFinishLaunching();
    rig.clock.advance(1.0);
    auto before = rig.world.hotKeys.registered();
    ASSERT_EQ(before.size(), 1u);
    int passes = rig.delegate->refreshPasses();

    rig.local.post(Settings::changed, "appVolumes");
    rig.clock.advance(1.0);
    EXPECT_EQ(rig.delegate->refreshPasses(), passes);

    // An option that touches no shortcut keeps the registration (same id); a new shortcut re-registers.
    rig.save(HotkeyCombo{40, 0x300}, false);
    rig.clock.advance(1.0);
    auto same = rig.world.hotKeys.registered();
    ASSERT_EQ(same.size(), 1u);
    EXPECT_EQ(same[0].id.id, before[0].id.id);
    EXPECT_EQ(rig.delegate->refreshPasses(), passes + 1);

    rig.save(HotkeyCombo{11, 0x100});
    rig.clock.advance(1.0);
    auto changed = rig.world.hotKeys.registered();
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_NE(changed[0].id.id, before[0].id.id);
    EXPECT_EQ(changed[0].keyCode, 11u);
}

TEST(AppDelegate, AHotkeyToggleWaitsForPermission) {
    DelegateRig rig;
    rig.world.bluetooth.setAuthorization(Auth::notDetermined);
    rig.save(HotkeyCombo{40, 0x300});
    rig.delegate->applicationDidFinishLaunching(); // asks for permission: the prompt stays open
    rig.clock.advance(1.0);
    ASSERT_TRUE(rig.world.hotKeys.press(40, 0x300));
    rig.clock.advance(1.0);
    EXPECT_FALSE(rig.ds().bluetooth.phase(kBudsKey));
    rig.world.bluetooth.setAuthorization(Auth::allowedAlways);
    rig.clock.advance(3.0);
    EXPECT_TRUE(rig.ds().bluetooth.phase(kBudsKey));
}

TEST(AppDelegate, ReconnectOfADeviceThatIsNotConnectedAnswersFalseAtOnce) {
    DelegateRig rig;
    rig.save();
    rig.delegate->applicationDidFinishLaunching();
    std::optional<bool> answer;
    rig.ds().switcher.reconnect(kBuds, [&](bool ok) { answer = ok; });
    EXPECT_EQ(answer, false);
    auto phase = rig.ds().bluetooth.phase(kBudsKey);
    EXPECT_TRUE(!phase || phase->kind == BluetoothManager::Phase::Kind::disconnected);
}

TEST(AppDelegate, ConnectsRereadTheBatteryAndOnlyUserOrWakeStartTheSwitcher) {
    DelegateRig rig;
    rig.save();
    rig.world.setBattery(kBuds, {80, 70, std::nullopt, std::nullopt, true});
    rig.delegate->applicationDidFinishLaunching();
    rig.clock.advance(1.0);

    rig.world.bluetooth.connectOnItsOwn(kBuds); // external
    rig.clock.advance(2.5);
    EXPECT_TRUE(rig.ds().battery.levels().empty());
    rig.clock.advance(1.5);
    EXPECT_EQ(rig.ds().battery.levels().count(kBudsKey), 1u);
    // The switcher never ran for an external connect: the default output is untouched.
    rig.ds().switcher.repairUsed.insert(kBudsKey);
    rig.delegate->services().bluetooth.onConnected(kBudsKey, ConnectReason::external);
    EXPECT_EQ(rig.ds().switcher.repairUsed.count(kBudsKey), 1u);
    rig.delegate->services().bluetooth.onConnected(kBudsKey, ConnectReason::user);
    EXPECT_EQ(rig.ds().switcher.repairUsed.count(kBudsKey), 0u);
}

TEST(AppDelegate, TheBatteryTimerReadsOnlyWhileASavedDeviceIsConnected) {
    DelegateRig rig;
    rig.save();
    rig.world.setBattery(kBuds, {80, 70, std::nullopt, std::nullopt, true});
    rig.delegate->applicationDidFinishLaunching();
    rig.clock.advance(400.0);
    EXPECT_TRUE(rig.ds().battery.levels().empty());
}

TEST(AppDelegate, ReopenShowsTheHiddenItemAndOpensSettingsOrTheGuide) {
    DelegateRig rig;
    rig.settings.setHideMenuIcon(true);
    rig.delegate->applicationDidFinishLaunching();
    ASSERT_EQ(rig.openedSettings, (std::vector<bool>{true})); // first launch: the guide
    StatusItem& item = *rig.delegate->statusMenu()->item();
    EXPECT_FALSE(item.isVisible());
    EXPECT_TRUE(rig.delegate->applicationShouldHandleReopen());
    EXPECT_FALSE(rig.settings.hideMenuIcon());
    EXPECT_TRUE(item.isVisible());
    EXPECT_EQ(rig.openedSettings.back(), true);

    rig.settings.setOnboardingDone(true);
    rig.delegate->applicationShouldHandleReopen();
    EXPECT_EQ(rig.openedSettings.back(), false);
}

// The panel's settings and guide rows go through the delegate's settings hook; any settings change
// applies the item's visibility.
TEST(AppDelegate, ThePanelOpensSettingsThroughTheHookAndSettingsChangesShowOrHideTheItem) {
    DelegateRig rig;
    rig.settings.setOnboardingDone(true);
    rig.delegate->applicationDidFinishLaunching();
    StatusMenuController& menu = *rig.delegate->statusMenu();
    menu.model()->openSettings();
    menu.model()->openGuide();
    EXPECT_EQ(rig.openedSettings, (std::vector<bool>{false, true}));

    rig.settings.setHideMenuIcon(true);
    EXPECT_FALSE(menu.item()->isVisible());
    rig.settings.setHideMenuIcon(false);
    EXPECT_TRUE(menu.item()->isVisible());
}

TEST(AppDelegate, StartUpLogsItsLine) {
    DelegateRig rig;
    rig.save();
    rig.delegate->applicationDidFinishLaunching();
    auto lines = rig.systemLog.messages();
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "Tonwell ? (?) started on macOS 15.5, accessibility false, 1 saved devices"),
              lines.end());
}

} // namespace
} // namespace tw::test
