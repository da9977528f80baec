/*
 * Tests the general settings pane, each case built on a PaneRig that publishes agent values and
 * records the commands the pane sends. The login switch only reflects what the agent publishes and
 * only sends requests. The menu-bar switch writes the hideMenuIcon preference itself and asks for
 * a reload, and the guide button sends a single command.
 */
#include "PaneRig.h"
#include "SettingsApp/GeneralPane.h"
#include "Verdel/KitWrappedText.h"
#include "Verdel/VDButtonStyle.h"
#include "Verdel/VDRow.h"

#include <gtest/gtest.h>

namespace tw::test {
namespace {

using Rig = PaneRig<GeneralPane>;

// The switch is on when either launch at login or pending approval is published, and pending
// approval also swaps the detail line.
TEST(GeneralPane, LoginSwitchShowsWhatTheAgentPublishes) {
    struct Case {
        bool launchAtLogin;
        bool needsApproval;
        bool on;
        const char* detail;
    };
    const Case cases[] = {
        {false, false, false, "So your headphones are always one click away."},
        {false, true, true, "Waiting for your OK in System Settings \u203a General \u203a Login Items."},
        {true, false, true, "So your headphones are always one click away."},
        {true, true, true, "Waiting for your OK in System Settings \u203a General \u203a Login Items."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.launchAtLogin << c.needsApproval);
        Rig rig;
        rig.publish("agent.launchAtLogin", c.launchAtLogin);
        rig.publish("agent.launchAtLoginNeedsApproval", c.needsApproval);
        VDSwitchRow* row = rig.pane->loginRow();
        // spoken reads the state as a screen reader would, so the check covers the accessible
        // state and not only the widget.
        EXPECT_EQ(spoken(row->toggle()).state.checked, c.on);
        EXPECT_EQ(row->detail().value_or(QString()), c.detail);
        // A screen reader reads the new line as the row's second text.
        QAccessibleInterface* line = QAccessible::queryAccessibleInterface(row)->child(1);
        EXPECT_EQ(line->role(), QAccessible::StaticText);
        EXPECT_EQ(line->text(QAccessible::Name), c.detail);
    }
}

TEST(GeneralPane, LoginFlipOnlyAsksTheAgentAndFollowsItsAnswer) {
    Rig rig;
    VDSwitch* toggle = rig.pane->loginRow()->toggle();
    flip(toggle);
    // The command carries the requested value, but the switch stays off because the pane writes
    // nothing to the store.
    EXPECT_EQ(rig.commands(),
              (std::vector<SettingsAppRig::Command>{{"setLaunchAtLogin", {{"value", true}}}}));
    // Nothing stored, nothing re-read: the switch keeps the agent's state until the agent changes it.
    EXPECT_FALSE(toggle->isOn());
    EXPECT_FALSE(rig.store.object("agent.launchAtLogin"));
    EXPECT_EQ(rig.link.generation(), 0);
    // One re-read interval plus tolerance lets the link poll once; with nothing new published, the
    // switch stays as it was.
    rig.clock.advance(AgentLink::interval + AgentLink::tolerance);
    EXPECT_FALSE(toggle->isOn());

    // The agent registers its login item and republishes; the one-second re-read finds it.
    rig.store.set("agent.launchAtLogin", true);
    rig.clock.advance(AgentLink::interval + AgentLink::tolerance);
    EXPECT_TRUE(toggle->isOn());

    // Switching off while approval is pending sends false.
    rig.publish("agent.launchAtLogin", false);
    rig.publish("agent.launchAtLoginNeedsApproval", true);
    rig.clearCommands();
    flip(toggle);
    EXPECT_EQ(rig.commands(),
              (std::vector<SettingsAppRig::Command>{{"setLaunchAtLogin", {{"value", false}}}}));
    // The request asks for false, yet the switch keeps showing on until the agent republishes.
    EXPECT_TRUE(toggle->isOn());
}

TEST(GeneralPane, MenuBarSwitchWritesHideMenuIconWithOneReloadEach) {
    Rig rig;
    VDSwitch* toggle = rig.pane->menuIconRow()->toggle();
    // Absent: shown.
    EXPECT_TRUE(toggle->isOn());

    // The stored key is inverted: hideMenuIcon true means the switch is off.
    flip(toggle);
    EXPECT_EQ(rig.store.object("hideMenuIcon"), PlistValue(true));
    EXPECT_EQ(rig.commandWords(), std::vector<std::string>{"reload"});
    // Each flip writes the store and bumps the link's generation once, and that bump is what makes
    // the pane redraw.
    EXPECT_EQ(rig.link.generation(), 1);
    EXPECT_FALSE(toggle->isOn());

    rig.clearCommands();
    flip(toggle);
    EXPECT_EQ(rig.store.object("hideMenuIcon"), PlistValue(false));
    EXPECT_EQ(rig.commandWords(), std::vector<std::string>{"reload"});
    EXPECT_TRUE(toggle->isOn());

    // Written elsewhere (the guide, the other program): shown at the next redraw.
    rig.store.set("hideMenuIcon", true);
    // Bumping the generation is enough for the pane to re-read hideMenuIcon.
    rig.link.bumpGeneration();
    EXPECT_FALSE(toggle->isOn());
}

TEST(GeneralPane, GuideButtonAsksTheAgentForTheGuide) {
    Rig rig;
    press(rig.pane->guideButton());
    EXPECT_EQ(rig.commands(), (std::vector<SettingsAppRig::Command>{{"openGuide", {}}}));
    // The pane stays open; the command only asks the agent to open the guide.
    EXPECT_TRUE(rig.pane->isVisible());
}

TEST(GeneralPane, ScreenReaderMeetsEveryControlByRoleNameAndState) {
    Rig rig;
    rig.publish("agent.launchAtLogin", true);
    expectControls(rig.pane.get(), {{QAccessible::CheckBox, "Start at login", true, false},
                                    {QAccessible::CheckBox, "Show in the menu bar", true, false},
                                    {QAccessible::Button, "Show Guide", false, false}});
}

} // namespace
} // namespace tw::test
