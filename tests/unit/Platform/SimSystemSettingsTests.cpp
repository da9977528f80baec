#include "Platform/Sim/World.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace tw::sim {
namespace {

using Pane = SimSystemSettings::Pane;

const std::string accessibilityAddress =
    "x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility";

// A World whose System Settings shows a pane after an address opened it.
struct SettingsRig {
    World world;
    int heard = 0;
    SimSystemSettings::ObserverID observer = world.systemSettings.observe([this] { ++heard; });

    void step(const char* json) { world.step(nlohmann::json::parse(json)); }
    void open(const std::string& url) {
        world.workspace.openURL(url);
        world.clock().advance(SimSystemSettings::paneDelay);
    }
    std::vector<SimSystemSettings::Entry> rows(Pane pane) const { return world.systemSettings.entries(pane); }
    // The agent's row in a pane: its switch, or none when it is not listed.
    std::optional<bool> agentSwitch(Pane pane) const {
        for (const auto& row : rows(pane))
            if (row.isAgent)
                return row.on;
        return std::nullopt;
    }
    // The window list's entries, as the window server answers.
    PlistArray listed() const {
        auto info = world.windows.copyWindowInfo(true);
        return info && info->asArray() ? *info->asArray() : PlistArray{};
    }
};

TEST(SimSystemSettings, AnAddressStartsTheAppAndShowsItsPaneAfterTheDelay) {
    struct Case {
        std::string url;
        Pane pane;
    };
    const Case cases[] = {
        {accessibilityAddress, Pane::privacyAccessibility},
        {"x-apple.systempreferences:com.apple.preference.security?Privacy_Bluetooth", Pane::privacyBluetooth},
        {"x-apple.systempreferences:com.apple.BluetoothSettings", Pane::bluetooth},
        {"x-apple.systempreferences:com.apple.LoginItems-Settings.extension", Pane::loginItems},
        // A pane the simulated Mac does not draw opens at General.
        {"x-apple.systempreferences:com.apple.preference.security?Privacy_AudioCapture", Pane::general},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        SettingsRig rig;
        auto& settings = rig.world.systemSettings;
        rig.world.workspace.openURL(c.url);
        // The app runs at once; its window is not there yet.
        ASSERT_TRUE(settings.pid());
        EXPECT_FALSE(settings.onScreen());
        EXPECT_TRUE(rig.listed().empty());
        rig.world.clock().advance(SimSystemSettings::paneDelay - 0.01);
        EXPECT_FALSE(settings.onScreen());
        rig.world.clock().advance(0.01);
        EXPECT_TRUE(settings.onScreen());
        EXPECT_EQ(settings.pane(), c.pane);
        EXPECT_EQ(settings.activations(), 1);
        EXPECT_GE(rig.heard, 1);
        // The window server lists it, owned by the app's process, on layer 0.
        ASSERT_EQ(rig.listed().size(), 1u);
        const auto window = *rig.listed()[0].asDictionary();
        EXPECT_EQ(window.at("kCGWindowLayer"), PlistValue(std::int64_t(0)));
        EXPECT_EQ(window.at("kCGWindowOwnerPID"), PlistValue(std::int64_t(*settings.pid())));
        EXPECT_EQ(rig.world.workspace.runningApplication(*settings.pid())->bundleIdentifier,
                  "com.apple.systempreferences");
    }
}

TEST(SimSystemSettings, OtherAddressesAndASecondOpenWhileRunning) {
    SettingsRig rig;
    auto& settings = rig.world.systemSettings;
    rig.world.workspace.openURL("https://example.com/");
    rig.world.clock().advance(1);
    EXPECT_FALSE(settings.pid());

    rig.open(accessibilityAddress);
    auto first = settings.pid();
    // Opened again at another pane: the same app comes to the front and turns to it.
    rig.open("x-apple.systempreferences:com.apple.BluetoothSettings");
    EXPECT_EQ(settings.pid(), first);
    EXPECT_EQ(settings.pane(), Pane::bluetooth);
    EXPECT_EQ(settings.activations(), 2);
    // The agent asks System Settings to show its login items.
    rig.world.loginItem.openLoginItemsSettings();
    rig.world.clock().advance(SimSystemSettings::paneDelay);
    EXPECT_EQ(settings.pane(), Pane::loginItems);
}

TEST(SimSystemSettings, MovingAndClosingTheWindowUpdateTheWindowList) {
    SettingsRig rig;
    auto& settings = rig.world.systemSettings;
    // Another app's window stays behind System Settings'.
    rig.world.windows.setWindowInfo(PlistArray{PlistDictionary{{"kCGWindowLayer", std::int64_t(0)}}});
    rig.open(accessibilityAddress);
    rig.step(R"({"systemSettings": {"move": [40, 60.5]}})");
    auto listed = rig.listed();
    ASSERT_EQ(listed.size(), 2u);
    const auto& bounds = *listed[0].asDictionary()->at("kCGWindowBounds").asDictionary();
    EXPECT_EQ(bounds.at("X"), PlistValue(40.0));
    EXPECT_EQ(bounds.at("Y"), PlistValue(60.5));
    EXPECT_EQ(bounds.at("Width"), PlistValue(SimSystemSettings::defaultFrame.width));
    EXPECT_EQ(bounds.at("Height"), PlistValue(SimSystemSettings::defaultFrame.height));

    // The window closes and the app quits with it; a pane still on its way does not bring it back.
    rig.world.workspace.openURL(accessibilityAddress);
    rig.step(R"({"systemSettings": {"close": true}})");
    EXPECT_FALSE(settings.onScreen());
    EXPECT_FALSE(settings.pid());
    rig.world.clock().advance(1);
    EXPECT_FALSE(settings.onScreen());
    EXPECT_EQ(rig.listed().size(), 1u);
    EXPECT_FALSE(settings.setFrame({1, 2, 300, 300}));

    // Reopened, it is a new process; quitting it some other way takes the window too.
    rig.open(accessibilityAddress);
    EXPECT_TRUE(settings.onScreen());
    rig.step(R"({"quit": "com.apple.systempreferences"})");
    EXPECT_FALSE(settings.onScreen());
    EXPECT_EQ(rig.listed().size(), 1u);
}

TEST(SimSystemSettings, SwitchesChangeWhatTheAgentReads) {
    SettingsRig rig;
    auto& world = rig.world;
    // Accessibility: the agent's prompt lists it, switched off.
    EXPECT_FALSE(world.accessibility.isProcessTrustedWithPrompt());
    rig.open(accessibilityAddress);
    EXPECT_EQ(rig.agentSwitch(Pane::privacyAccessibility), false);
    rig.step(R"({"systemSettings": {"switch": "accessibility", "on": true}})");
    EXPECT_TRUE(world.accessibility.isProcessTrusted());
    rig.step(R"({"systemSettings": {"switch": "accessibility", "on": false}})");
    EXPECT_FALSE(world.accessibility.isProcessTrusted());
    // A grant made elsewhere shows in the list.
    world.accessibility.setTrusted(true);
    EXPECT_EQ(rig.agentSwitch(Pane::privacyAccessibility), true);

    // Bluetooth: listed once the agent asked; on is allowed, off denied; a policy's refusal stays.
    world.bluetooth.setAuthorization(BluetoothAuthorization::notDetermined);
    EXPECT_EQ(rig.agentSwitch(Pane::privacyBluetooth), std::nullopt);
    rig.step(R"({"bluetoothPermission": "denied"})");
    rig.open("x-apple.systempreferences:com.apple.preference.security?Privacy_Bluetooth");
    EXPECT_EQ(rig.agentSwitch(Pane::privacyBluetooth), false);
    rig.step(R"({"systemSettings": {"switch": "bluetoothPermission", "on": true}})");
    EXPECT_EQ(world.bluetooth.authorization(), BluetoothAuthorization::allowedAlways);
    rig.step(R"({"systemSettings": {"switch": "bluetoothPermission", "on": false}})");
    EXPECT_EQ(world.bluetooth.authorization(), BluetoothAuthorization::denied);
    world.bluetooth.setAuthorization(BluetoothAuthorization::restricted);
    EXPECT_FALSE(world.systemSettings.setSwitch(Pane::privacyBluetooth, "com.marbleford.tonwell", true));
    EXPECT_EQ(world.bluetooth.authorization(), BluetoothAuthorization::restricted);

    // Login items: a registration waiting for approval is approved, and can be taken back.
    world.loginItem.requireApproval();
    ASSERT_EQ(world.loginItem.registerItem(), std::nullopt);
    rig.open("x-apple.systempreferences:com.apple.LoginItems-Settings.extension");
    EXPECT_EQ(rig.agentSwitch(Pane::loginItems), false);
    rig.step(R"({"systemSettings": {"switch": "loginItem", "on": true}})");
    EXPECT_EQ(world.loginItem.status(), LoginItemStatus::enabled);
    rig.step(R"({"systemSettings": {"switch": "loginItem", "on": false}})");
    EXPECT_EQ(world.loginItem.status(), LoginItemStatus::requiresApproval);

    // Bluetooth's own pane: its power and the paired devices.
    world.bluetooth.pair(SimBluetooth::quickHeadphone("AA:BB:CC:DD:EE:01", "Pebble Buds"));
    rig.open("x-apple.systempreferences:com.apple.BluetoothSettings");
    auto rows = rig.rows(Pane::bluetooth);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].name, "Pebble Buds");
    EXPECT_EQ(rows[1].detail, "Not Connected");
    EXPECT_EQ(rows[1].on, std::nullopt);
    rig.step(R"({"systemSettings": {"switch": "bluetooth", "on": false}})");
    EXPECT_FALSE(world.bluetooth.powered());
}

TEST(SimSystemSettings, OnlyTheAgentsBundleIsTakenByTheAccessibilityList) {
    SettingsRig rig;
    auto& settings = rig.world.systemSettings;
    settings.setAgentBundle("/home/me/Tonwell.app");
    // Not on screen yet: nothing is dropped on it.
    EXPECT_FALSE(settings.drop("/home/me/Tonwell.app"));
    rig.open(accessibilityAddress);
    EXPECT_EQ(rig.agentSwitch(Pane::privacyAccessibility), std::nullopt);
    EXPECT_FALSE(settings.drop("/Applications/Other.app"));
    EXPECT_FALSE(settings.drop(""));
    EXPECT_EQ(rig.agentSwitch(Pane::privacyAccessibility), std::nullopt);
    // Dropped as a file address gives it, with a trailing slash: listed, switched off.
    EXPECT_TRUE(settings.drop("/home/me/./Tonwell.app/"));
    EXPECT_EQ(rig.agentSwitch(Pane::privacyAccessibility), false);
    EXPECT_FALSE(rig.world.accessibility.isProcessTrusted());
    // Dropped again, it keeps its switch.
    rig.step(R"({"systemSettings": {"switch": "accessibility", "on": true}})");
    rig.step(R"({"systemSettings": {"drop": "/home/me/Tonwell.app"}})");
    EXPECT_EQ(rig.agentSwitch(Pane::privacyAccessibility), true);
    // On another pane the list is not there to drop on.
    rig.open("x-apple.systempreferences:com.apple.BluetoothSettings");
    EXPECT_FALSE(settings.drop("/home/me/Tonwell.app"));
}

TEST(SimSystemSettings, MalformedOrRefusedStepsChangeNothing) {
    const char* steps[] = {
        R"({"systemSettings": true})",
        R"({"systemSettings": {}})",
        R"({"systemSettings": {"open": "https://example.com/"}})",
        R"({"systemSettings": {"open": 3}})",
        R"({"systemSettings": {"switch": "camera", "on": true}})",
        R"({"systemSettings": {"switch": "accessibility"}})",
        R"({"systemSettings": {"switch": "accessibility", "on": "yes"}})",
        R"({"systemSettings": {"switch": "accessibility", "on": true, "app": 7}})",
        R"({"systemSettings": {"switch": "accessibility", "on": true, "close": true}})",
        R"({"systemSettings": {"drop": ["/Applications/Tonwell.app"]}})",
        R"({"systemSettings": {"move": [1]}})",
        R"({"systemSettings": {"move": ["1", 2]}})",
        R"({"systemSettings": {"move": [1e300, 2]}})",
        R"({"systemSettings": {"close": false}})",
        R"({"systemSettings": {"resize": [1, 2]}})",
        // Well formed, but the window does not show that switch or takes no such file.
        R"({"systemSettings": {"switch": "loginItem", "on": true}})",
        R"({"systemSettings": {"switch": "accessibility", "on": true, "app": "com.example.none"}})",
        R"({"systemSettings": {"drop": "/Applications/Other.app"}})",
    };
    for (const char* text : steps) {
        SCOPED_TRACE(text);
        SettingsRig rig;
        rig.open(accessibilityAddress);
        rig.world.accessibility.isProcessTrustedWithPrompt();
        const auto frame = rig.world.systemSettings.frame();
        EXPECT_THROW(rig.step(text), std::runtime_error);
        EXPECT_FALSE(rig.world.accessibility.isProcessTrusted());
        EXPECT_TRUE(rig.world.systemSettings.onScreen());
        EXPECT_EQ(rig.world.systemSettings.frame(), frame);
    }
}

TEST(SimSystemSettings, AScenarioListsOtherAppsForAccessibility) {
    SettingsRig rig;
    rig.world.load(nlohmann::json::parse(R"({"systemSettings": {"accessibility": [
        {"bundleID": "com.example.typist", "name": "Typist", "on": true},
        {"bundleID": "com.example.aaa", "name": "Aardvark"}]}})"));
    rig.world.accessibility.setTrusted(true);
    rig.open(accessibilityAddress);
    auto rows = rig.rows(Pane::privacyAccessibility);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].name, "Aardvark");
    EXPECT_EQ(rows[0].on, false);
    EXPECT_EQ(rows[1].name, "Tonwell");
    EXPECT_EQ(rows[2].name, "Typist");
    EXPECT_EQ(rows[2].on, true);
    rig.step(R"({"systemSettings": {"switch": "accessibility", "app": "com.example.aaa", "on": true}})");
    EXPECT_EQ(rig.rows(Pane::privacyAccessibility)[0].on, true);
    EXPECT_TRUE(rig.world.accessibility.isProcessTrusted());
}

} // namespace
} // namespace tw::sim
