/*
 * Exercises the simulated System Settings window against a simulated world. Each test builds a
 * fresh rig, changes the world through its objects or JSON steps, and lets the virtual clock pass
 * the pane delay so the window shows. It then checks the window's header, switches, list and
 * frame. Checks run both ways: world changes must reach the switches, and clicks, drops,
 * accessibility actions and closing the window must change the world. Drags are simulated by
 * sending enter and drop events straight to the list. The last test renders each pane in the light
 * and dark appearances side by side and saves the result as a picture.
 */
#include "Platform/Sim/World.h"
#include "SimDesktop/SystemSettingsWindow.h"
#include "Verdel/Appearance.h"
#include "Verdel/VDKitFonts.h"
#include "Verdel/VDSwitch.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QImage>
#include <QMimeData>
#include <QPainter>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace tw::test {
namespace {

using Pane = sim::SimSystemSettings::Pane;

// The identifier that switchFor looks switches up by; every switch check below uses it.
const std::string agentID = "com.marbleford.tonwell";
// Registered as the agent's bundle in the rig's constructor; the accessibility list accepts only a
// copy drag of exactly this file.
const char* agentBundle = "/home/me/Apps/Tonwell.app";
const std::string accessibilityAddress =
    "x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility";

// A simulated Mac and System Settings' window on its desktop.
struct StandInRig {
    // Declared before the window, so the world is built first and outlives the window that shows
    // its settings.
    sim::World world;
    // Stays hidden until an address opens a pane and the pane delay has passed on the virtual
    // clock.
    sim::SystemSettingsWindow window{world.systemSettings};

    // Set on construction so that every test's accessibility list knows which bundle to accept.
    StandInRig() { world.systemSettings.setAgentBundle(agentBundle); }
    // Opening the address alone does not show the pane. Advancing by paneDelay does, so callers
    // can inspect the window right after this returns.
    void open(const std::string& url) {
        world.workspace.openURL(url);
        world.clock().advance(sim::SimSystemSettings::paneDelay);
    }
    // The text goes through nlohmann's parser, which throws on malformed JSON.
    void step(const char* json) { world.step(nlohmann::json::parse(json)); }
    // Returns false both when no switch is listed for the agent and when it is off, so tests that
    // care about the difference check switchFor first.
    bool agentSwitchOn() const {
        auto* toggle = window.switchFor(agentID);
        return toggle && toggle->isOn();
    }
};

// Offers `urls` to the list as a drag that allows `actions`; whether the list takes it, and the action.
struct DropOutcome {
    // Whether the list accepted the drag enter.
    bool enterAccepted;
    // Can only become true if the enter was accepted, because otherwise the drop is never sent.
    bool dropAccepted;
    // The action the drop event holds after the list has handled it.
    Qt::DropAction action;
};

// Both events point at the centre of the list and carry the same mime data.
DropOutcome offer(QWidget* list, const QList<QUrl>& urls, Qt::DropActions actions = Qt::CopyAction) {
    QMimeData mime;
    mime.setUrls(urls);
    const QPointF middle = QRectF(list->rect()).center();
    QDragEnterEvent enter(middle.toPoint(), actions, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(list, &enter);
    QDropEvent drop(middle, actions, &mime, Qt::LeftButton, Qt::NoModifier);
    // A fresh QDropEvent starts out accepted. Ignoring it first keeps dropAccepted false when the
    // drop is never delivered.
    drop.ignore();
    // As in a real drag, the drop only follows an accepted enter.
    if (enter.isAccepted())
        QCoreApplication::sendEvent(list, &drop);
    return {enter.isAccepted(), drop.isAccepted(), drop.dropAction()};
}

TEST(SystemSettingsWindow, ShowsThePaneAnAddressOpensAndFollowsTheWorld) {
    StandInRig rig;
    EXPECT_FALSE(rig.window.isVisible());
    // The agent asks for Accessibility: the system lists it, switched off.
    rig.world.accessibility.isProcessTrustedWithPrompt();
    rig.world.workspace.openURL(accessibilityAddress);
    // After 0.4 s the window is still hidden, and another 0.1 s shows it, so the pane delay lies
    // above 0.4 s and at most 0.5 s.
    rig.world.clock().advance(0.4);
    EXPECT_FALSE(rig.window.isVisible());
    rig.world.clock().advance(0.1);
    ASSERT_TRUE(rig.window.isVisible());
    EXPECT_EQ(rig.window.windowTitle(), "System Settings");
    EXPECT_EQ(rig.window.headerText(), "Privacy & Security \u203a Accessibility");
    // A window that opens for the first time takes the simulator's default frame.
    const auto& f = sim::SimSystemSettings::defaultFrame;
    EXPECT_EQ(rig.window.frameGeometry(), QRect(f.x, f.y, f.width, f.height));
    ASSERT_TRUE(rig.window.switchFor(agentID));
    EXPECT_FALSE(rig.agentSwitchOn());

    // Switched on from outside, the switch follows; so does a grant made any other way.
    rig.step(R"({"systemSettings": {"switch": "accessibility", "on": true}})");
    EXPECT_TRUE(rig.agentSwitchOn());
    rig.step(R"({"accessibility": false})");
    EXPECT_FALSE(rig.agentSwitchOn());

    // Another pane, then moved and closed by steps.
    rig.world.bluetooth.setAuthorization(BluetoothAuthorization::denied);
    rig.open("x-apple.systempreferences:com.apple.preference.security?Privacy_Bluetooth");
    EXPECT_EQ(rig.window.headerText(), "Privacy & Security \u203a Bluetooth");
    ASSERT_TRUE(rig.window.switchFor(agentID));
    EXPECT_FALSE(rig.agentSwitchOn());
    // The move step sets the frame's top-left corner, borders included.
    rig.step(R"({"systemSettings": {"move": [30, 40]}})");
    EXPECT_EQ(rig.window.frameGeometry().topLeft(), QPoint(30, 40));
    rig.step(R"({"systemSettings": {"close": true}})");
    EXPECT_FALSE(rig.window.isVisible());
}

TEST(SystemSettingsWindow, TheUsersFlipChangesTheWorld) {
    struct Case {
        const char* name;
        std::string url;
        std::function<void(sim::World&)> before;
        std::string id;
        std::function<bool(sim::World&)> changed;
    };
    // before leaves the agent listed with its switch off; changed reads back the world state that
    // the click should set.
    const Case cases[] = {
        {"accessibility", accessibilityAddress,
         [](sim::World& w) { w.accessibility.isProcessTrustedWithPrompt(); }, agentID,
         [](sim::World& w) { return w.accessibility.isProcessTrusted(); }},
        {"bluetooth permission", "x-apple.systempreferences:com.apple.preference.security?Privacy_Bluetooth",
         [](sim::World& w) { w.bluetooth.setAuthorization(BluetoothAuthorization::denied); }, agentID,
         [](sim::World& w) { return w.bluetooth.authorization() == BluetoothAuthorization::allowedAlways; }},
        {"login item", "x-apple.systempreferences:com.apple.LoginItems-Settings.extension",
         [](sim::World& w) {
             // Registering after approval is required leaves the login item listed but not
             // enabled, so its switch starts off.
             w.loginItem.requireApproval();
             w.loginItem.registerItem();
         },
         agentID, [](sim::World& w) { return w.loginItem.status() == LoginItemStatus::enabled; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new rig for each case keeps one case's grant from leaking into the next.
        StandInRig rig;
        c.before(rig.world);
        rig.open(c.url);
        auto* toggle = rig.window.switchFor(c.id);
        ASSERT_TRUE(toggle);
        ASSERT_FALSE(toggle->isOn());
        // The click lands at the switch's centre, as a user's would.
        QTest::mouseClick(toggle, Qt::LeftButton, {}, toggle->rect().center());
        EXPECT_TRUE(c.changed(rig.world));
        EXPECT_TRUE(toggle->isOn());
    }

    // A switch held by a policy does not move.
    StandInRig rig;
    // Restricted stands for a policy hold: the click must change neither the switch nor the
    // authorization.
    rig.world.bluetooth.setAuthorization(BluetoothAuthorization::restricted);
    rig.open("x-apple.systempreferences:com.apple.preference.security?Privacy_Bluetooth");
    auto* held = rig.window.switchFor(agentID);
    ASSERT_TRUE(held);
    QTest::mouseClick(held, Qt::LeftButton, {}, held->rect().center());
    EXPECT_FALSE(held->isOn());
    EXPECT_EQ(rig.world.bluetooth.authorization(), BluetoothAuthorization::restricted);
}

TEST(SystemSettingsWindow, TheAccessibilityListTakesOnlyTheAgentsBundleCopied) {
    StandInRig rig;
    rig.open(accessibilityAddress);
    // Nothing prompted for the permission, so the agent is not listed yet.
    EXPECT_FALSE(rig.window.switchFor(agentID));
    // Empty, the list is still there to drop on.
    EXPECT_TRUE(rig.window.list()->isVisible());
    // Even with no rows, the list keeps at least 40 points of height to drop on.
    EXPECT_GE(rig.window.list()->height(), 40);
    const QUrl bundle = QUrl::fromLocalFile(agentBundle);
    struct Case {
        const char* name;
        QList<QUrl> urls;
        Qt::DropActions actions;
    } refused[] = {
        {"another app", {QUrl::fromLocalFile("/Applications/Other.app")}, Qt::CopyAction},
        {"the bundle, but only to move", {bundle}, Qt::MoveAction},
        {"the bundle with another file", {bundle, QUrl::fromLocalFile("/tmp/notes.txt")}, Qt::CopyAction},
        {"a web address", {QUrl("https://example.com/Tonwell.app")}, Qt::CopyAction},
    };
    // For a refused drag only the enter is checked, since offer never sends the drop. After each
    // case the agent must still be unlisted.
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        auto outcome = offer(rig.window.list(), c.urls, c.actions);
        EXPECT_FALSE(outcome.enterAccepted);
        EXPECT_FALSE(rig.window.switchFor(agentID));
    }
    // The agent's bundle, as the drag tile offers it: copied in, listed switched off.
    auto outcome = offer(rig.window.list(), {bundle}, Qt::CopyAction);
    // The copy drag of the exact bundle is accepted on both events and keeps the copy action.
    EXPECT_TRUE(outcome.enterAccepted);
    EXPECT_TRUE(outcome.dropAccepted);
    EXPECT_EQ(outcome.action, Qt::CopyAction);
    ASSERT_TRUE(rig.window.switchFor(agentID));
    EXPECT_FALSE(rig.agentSwitchOn());
    // Listing the agent by drop grants nothing; trust still needs the switch.
    EXPECT_FALSE(rig.world.accessibility.isProcessTrusted());

    // Another pane's list takes nothing.
    StandInRig other;
    // Only the accessibility pane's list takes drops.
    other.open("x-apple.systempreferences:com.apple.BluetoothSettings");
    EXPECT_FALSE(offer(other.window.list(), {bundle}).enterAccepted);
}

TEST(SystemSettingsWindow, ReportsItsFrameAndItsClosing) {
    StandInRig rig;
    rig.open(accessibilityAddress);
    rig.window.move(300, 210);
    rig.window.resize(720, 540);
    // The frame is the whole window, borders included.
    const QRect whole = rig.window.frameGeometry();
    ASSERT_EQ(whole.topLeft(), QPoint(300, 210));
    // The world's frame is the frame geometry, borders included, stored as doubles: here 300, 210
    // and the window's whole width and height.
    const sim::SimSystemSettings::Frame frame{300, 210, double(whole.width()), double(whole.height())};
    EXPECT_EQ(rig.world.systemSettings.frame(), frame);
    auto info = rig.world.windows.copyWindowInfo(true);
    // The window list must hold exactly one entry, the settings window, whose bounds repeat the
    // same X and width.
    ASSERT_TRUE(info && info->asArray() && info->asArray()->size() == 1);
    const auto bounds = *info->asArray()->front().asDictionary()->at("kCGWindowBounds").asDictionary();
    EXPECT_EQ(bounds.at("X"), PlistValue(300.0));
    EXPECT_EQ(bounds.at("Width"), PlistValue(double(whole.width())));

    // The user closes it: off the list, and the app has quit.
    rig.window.close();
    // Closing takes the window off screen and clears the simulated app's pid.
    EXPECT_FALSE(rig.world.systemSettings.onScreen());
    EXPECT_FALSE(rig.world.systemSettings.pid());
    EXPECT_TRUE(rig.world.windows.copyWindowInfo(true)->asArray()->empty());
    // Opened again, it shows where it was.
    rig.open(accessibilityAddress);
    EXPECT_TRUE(rig.window.isVisible());
    // Reopening restores the frame it had when closed instead of the default.
    EXPECT_EQ(rig.window.frameGeometry(), whole);
}

TEST(SystemSettingsWindow, AScreenReaderFindsTheListAndItsSwitches) {
    StandInRig rig;
    // The prompt lists the agent, so the list has at least one row to inspect.
    rig.world.accessibility.isProcessTrustedWithPrompt();
    rig.open(accessibilityAddress);
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(rig.window.list());
    ASSERT_TRUE(list);
    EXPECT_EQ(list->role(), QAccessible::List);
    EXPECT_EQ(list->text(QAccessible::Name), "Accessibility");
    ASSERT_GE(list->childCount(), 1);
    QAccessibleInterface* row = list->child(0);
    EXPECT_EQ(row->role(), QAccessible::ListItem);
    // The row is named after the app, not its identifier.
    EXPECT_EQ(row->text(QAccessible::Name), "Tonwell");

    QAccessibleInterface* toggle = QAccessible::queryAccessibleInterface(rig.window.switchFor(agentID));
    ASSERT_TRUE(toggle);
    EXPECT_EQ(toggle->role(), QAccessible::CheckBox);
    EXPECT_EQ(toggle->text(QAccessible::Name), "Tonwell");
    EXPECT_FALSE(toggle->state().checked);
    // Its press, as a screen reader gives it, grants the permission.
    ASSERT_TRUE(toggle->actionInterface());
    // The toggle action goes through the accessibility interface rather than a mouse click and
    // still has to grant trust.
    toggle->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_TRUE(rig.world.accessibility.isProcessTrusted());
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(rig.window.switchFor(agentID))->state().checked);
}

// One picture per pane, light beside dark, in build/pictures/system-settings-<pane>.png.
TEST(SystemSettingsWindow, PicturesOfEveryPane) {
    // Fonts are registered before rendering so that the pictures use them.
    VDKitFonts::registerFonts(TW_SOURCE_DIR "/Resources");
    const std::pair<const char*, std::string> panes[] = {
        {"accessibility", accessibilityAddress},
        {"accessibility-empty", accessibilityAddress},
        {"bluetooth-permission", "x-apple.systempreferences:com.apple.preference.security?Privacy_Bluetooth"},
        {"login-items", "x-apple.systempreferences:com.apple.LoginItems-Settings.extension"},
        {"bluetooth", "x-apple.systempreferences:com.apple.BluetoothSettings"},
        {"general", "x-apple.systempreferences:com.apple.preference.security?Privacy_AudioCapture"},
    };
    for (const auto& [name, url] : panes) {
        SCOPED_TRACE(name);
        StandInRig rig;
        // The empty case skips both the loaded data and the prompt, so the accessibility list
        // renders with no rows.
        const bool empty = std::string(name) == "accessibility-empty";
        if (!empty)
            rig.world.load(nlohmann::json::parse(R"({
            "headphones": [{"address": "4C:87:5D:1A:22:E0", "name": "Pebble Buds"},
                           {"address": "AA:BB:CC:DD:EE:01", "name": "Studio Cans"}],
            "systemSettings": {"accessibility": [{"bundleID": "com.example.typist", "name": "Typist", "on": true}]}
        })"));
        rig.world.bluetooth.connectOnItsOwn("4C:87:5D:1A:22:E0");
        rig.world.clock().advance(3);
        if (!empty)
            rig.world.accessibility.isProcessTrustedWithPrompt();
        // Every pane then has the agent listed with its switch off.
        rig.world.bluetooth.setAuthorization(BluetoothAuthorization::denied);
        rig.world.loginItem.requireApproval();
        rig.world.loginItem.registerItem();
        rig.open(url);
        ASSERT_TRUE(rig.window.isVisible());
        // Pending events are handled first so that the window's size and layout are settled before
        // it is rendered.
        QCoreApplication::processEvents();
        const QSize size = rig.window.size();
        // Two window widths side by side, doubled for the pixel ratio. A 600 by 400 window, for
        // example, gives a 2400 by 800 pixel sheet.
        QImage sheet(QSize(size.width() * 2, size.height()) * 2, QImage::Format_ARGB32_Premultiplied);
        sheet.setDevicePixelRatio(2);
        sheet.fill(Qt::transparent);
        QPainter painter(&sheet);
        const AppearanceName looks[] = {AppearanceName::light, AppearanceName::dark};
        for (int i = 0; i < 2; ++i) {
            Appearance::set(&rig.window, looks[i]);
            // Light is drawn at x 0 and dark at x size.width(), both in logical points.
            rig.window.render(&painter, QPoint(i * size.width(), 0));
        }
        painter.end();
        QDir().mkpath(TW_BINARY_DIR "/pictures");
        // The check below reads raw pixels, so the dark half starts at size.width() * 2 and not at
        // size.width().
        ASSERT_TRUE(sheet.save(QString(TW_BINARY_DIR "/pictures/system-settings-") + name + ".png"));
        // The dark half is darker than the light one at the same place.
        EXPECT_GT(sheet.pixelColor(20, 20).lightness(),
                  sheet.pixelColor(size.width() * 2 + 20, 20).lightness());
    }
}

} // namespace
} // namespace tw::test
