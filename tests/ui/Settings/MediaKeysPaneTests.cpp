/*
 * Checks the media keys pane through its widgets, the rig's store and the commands the link sends
 * to the agent. The main switch enables the choices below it, the idle-play choices follow which
 * players are installed, and the Accessibility row follows the agent's published status. Other
 * tests cover where the keyboard goes when a control is rebuilt or hidden, and what a screen
 * reader hears. Each PaneRig builds and shows the pane and clears the link's greeting, so
 * commandWords holds only what the pane sent. A test that changes the store before the pane reads
 * it calls build() again, and rig.publish writes a status key, posts it and runs the clock so the
 * link re-reads at once.
 */
#include "PaneRig.h"
#include "SettingsApp/MediaKeysPane.h"
#include "Verdel/FocusRing.h"
#include "Verdel/KitWrappedText.h"
#include "Verdel/VDButtonStyle.h"
#include "Verdel/VDChoiceRows.h"
#include "Verdel/VDGroup.h"
#include "Verdel/VDRow.h"
#include "Verdel/VDRowButtonStyle.h"
#include "Verdel/VDStatus.h"

#include <QApplication>
#include <functional>
#include <gtest/gtest.h>

namespace tw::test {
namespace {

using Rig = PaneRig<MediaKeysPane>;

// Registers an app in the simulated workspace at /Applications/<name>.app with a regular
// activation policy; a pane already built only sees it after a rebuild or a bump of the link's
// generation.
void installPlayer(Rig& rig, const char* bundleID, const char* name) {
    rig.world.workspace.install({bundleID, name, std::string("/Applications/") + name + ".app", std::nullopt,
                                 ActivationPolicy::regular});
}

// With nothing stored the switch is off, so the choices and the pause row are disabled and spoken
// as disabled, while the Accessibility row and its button stay enabled so the permission can be
// granted before switching on.
TEST(MediaKeysPane, FirstStartIsOffWithTheChoicesDisabledButAccessibilityReachable) {
    Rig rig;
    MediaKeysPane& pane = *rig.pane;
    EXPECT_FALSE(pane.mediaKeysRow()->toggle()->isOn());
    EXPECT_FALSE(pane.idlePlayGroup()->isEnabled());
    EXPECT_FALSE(pane.pauseRow()->isEnabled());
    EXPECT_TRUE(pane.accessibilityRow()->isEnabled());
    EXPECT_TRUE(pane.openSettingsButton()->isEnabled());
    EXPECT_TRUE(spoken(pane.pauseRow()->toggle()).state.disabled);

    flip(pane.mediaKeysRow()->toggle());
    EXPECT_TRUE(pane.idlePlayGroup()->isEnabled());
    EXPECT_TRUE(pane.pauseRow()->isEnabled());
    EXPECT_FALSE(spoken(pane.pauseRow()->toggle()).state.disabled);
}

// Each case gives whether the link already knows of the permission, the state the flip reaches and
// the commands it sends: every write sends reload, and only switching on without the permission
// adds requestAccessibility.
TEST(MediaKeysPane, SwitchingOnAsksForAccessibilityOnlyWhenItIsMissing) {
    struct Case {
        bool accessibility;
        bool on;
        std::vector<std::string> words;
    };
    const Case cases[] = {
        {false, true, {"reload", "requestAccessibility"}},
        {true, true, {"reload"}},
        {false, false, {"reload"}},
        {true, false, {"reload"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.accessibility << c.on);
        Rig rig;
        // The opposite of the target is stored before build(), so the pane starts from it and one
        // flip reaches c.on.
        rig.store.set("mediaKeys.enabled", !c.on);
        rig.build();
        // The status is published after the build so the link knows it before the flip, and
        // clearing afterwards keeps only the flip's commands.
        rig.publish("agent.accessibility", c.accessibility);
        rig.clearCommands();
        flip(rig.pane->mediaKeysRow()->toggle());
        EXPECT_EQ(rig.store.object("mediaKeys.enabled"), PlistValue(c.on));
        EXPECT_EQ(rig.commandWords(), c.words);
        EXPECT_EQ(rig.pane->mediaKeysRow()->toggle()->isOn(), c.on);
    }
}

// The rig's link read the status before this key was set; the write's reload re-reads it, leaving
// the generation at 1, so no permission request is sent and the allowed status already shows.
TEST(MediaKeysPane, AccessibilityIsJudgedOnTheStatusReReadByTheWrite) {
    Rig rig;
    // The agent has the permission, but the link has not read it yet: the write's re-read finds it.
    rig.store.set("agent.accessibility", true);
    flip(rig.pane->mediaKeysRow()->toggle());
    EXPECT_EQ(rig.commandWords(), std::vector<std::string>{"reload"});
    EXPECT_EQ(rig.link.generation(), 1);
    EXPECT_TRUE(rig.pane->allowedStatus()->isVisible());
}

// Each press sends its own request, so two presses send two; only the agent publishing true swaps
// the detail text, hides the button and shows the allowed status.
TEST(MediaKeysPane, AccessibilityRowShowsTheButtonUntilTheAgentHasThePermission) {
    Rig rig;
    MediaKeysPane& pane = *rig.pane;
    EXPECT_EQ(pane.accessibilityRow()->detail().value_or(QString()), "Needed for media keys.");
    EXPECT_TRUE(pane.openSettingsButton()->isVisible());
    EXPECT_FALSE(pane.allowedStatus()->isVisible());

    press(pane.openSettingsButton());
    press(pane.openSettingsButton());
    EXPECT_EQ(rig.commands(), (std::vector<SettingsAppRig::Command>{{"requestAccessibility", {}},
                                                                    {"requestAccessibility", {}}}));
    EXPECT_FALSE(pane.allowedStatus()->isVisible());

    rig.publish("agent.accessibility", true);
    EXPECT_EQ(pane.accessibilityRow()->detail().value_or(QString()), "Lets Tonwell read the media keys.");
    EXPECT_FALSE(pane.openSettingsButton()->isVisible());
    EXPECT_TRUE(pane.allowedStatus()->isVisible());
    EXPECT_EQ(pane.allowedStatus()->state(), VDStatus::Kind::allowed);
    EXPECT_EQ(spoken(pane.allowedStatus()).name, "Allowed");
}

// For each of the four combinations there are always four rows: a missing player stays listed but
// disabled, with ", Not installed" added to its spoken name. The switch is stored on before the
// build so that installation alone decides which rows are enabled.
TEST(MediaKeysPane, IdlePlayRowsFollowWhichPlayersAreInstalled) {
    struct Case {
        bool spotify;
        bool music;
    };
    for (const Case c : {Case{false, false}, Case{true, false}, Case{false, true}, Case{true, true}}) {
        SCOPED_TRACE(testing::Message() << c.spotify << c.music);
        Rig rig;
        if (c.spotify)
            installPlayer(rig, "com.spotify.client", "Spotify");
        if (c.music)
            installPlayer(rig, "com.apple.Music", "Music");
        rig.store.set("mediaKeys.enabled", true);
        rig.build();
        VDChoiceRows* rows = rig.pane->idlePlayRows();
        ASSERT_EQ(rows->count(), 4);
        EXPECT_EQ(spoken(rows->row(0)).name, "Ask me, Once; Tonwell remembers your answer");
        EXPECT_EQ(spoken(rows->row(1)).name,
                  c.spotify ? "Open Spotify and play" : "Open Spotify and play, Not installed");
        EXPECT_EQ(spoken(rows->row(2)).name,
                  c.music ? "Open Music and play" : "Open Music and play, Not installed");
        EXPECT_EQ(spoken(rows->row(3)).name, "Do nothing, Music never pops up");
        EXPECT_TRUE(rows->row(0)->isEnabled());
        EXPECT_EQ(rows->row(1)->isEnabled(), c.spotify);
        EXPECT_EQ(rows->row(2)->isEnabled(), c.music);
        EXPECT_TRUE(rows->row(3)->isEnabled());

        // A player that is not installed cannot be chosen.
        press(rows->row(1));
        EXPECT_EQ(rig.store.object("mediaKeys.idlePlay"),
                  c.spotify ? std::optional<PlistValue>("spotify") : std::nullopt);
    }
}

// A stored "music" with Music missing leaves row 2 disabled yet spoken as selected; after the
// install and the generation bump, the rows are fetched again because the pane may have replaced
// them.
TEST(MediaKeysPane, AStoredChoiceOfAMissingPlayerKeepsItsMarkAndAPlayerInstalledLaterBecomesChoosable) {
    Rig rig;
    rig.store.set("mediaKeys.enabled", true);
    rig.store.set("mediaKeys.idlePlay", "music");
    rig.build();
    VDChoiceRows* rows = rig.pane->idlePlayRows();
    EXPECT_FALSE(rows->row(2)->isEnabled());
    EXPECT_TRUE(spoken(rows->row(2)).state.selected);

    installPlayer(rig, "com.apple.Music", "Music");
    rig.link.bumpGeneration();
    rows = rig.pane->idlePlayRows();
    EXPECT_TRUE(rows->row(2)->isEnabled());
    EXPECT_EQ(spoken(rows->row(2)).name, "Open Music and play");
    press(rows->row(3));
    EXPECT_EQ(rig.store.object("mediaKeys.idlePlay"), PlistValue("nothing"));
    EXPECT_TRUE(spoken(rows->row(3)).state.selected);
}

// A control that had the keyboard and goes with the choices rebuilt for the players installed, or is hidden
// once the permission is granted, hands the keyboard to the nearest control of the page, never to the
// sidebar or its search field.
TEST(MediaKeysPane, ARebuiltOrHiddenControlHandsTheKeyboardToTheNearestControlOfThePage) {
    struct Case {
        const char* name;
        // Gives a control the keyboard with a key and acts; what should have the keyboard then.
        std::function<QWidget*(SettingsAppRig&, MediaKeysPane&)> act;
    };
    // In the first case, Down from row 0 skips the disabled rows 1 and 2 and lands on row 3, and
    // that place must keep the keyboard after Spotify's install rebuilds the rows. In the second,
    // Tab from the pause toggle reaches the button, and the granted permission hides it.
    const Case cases[] = {
        {"a player installed: the choice at the same place among the new ones",
         [](SettingsAppRig& rig, MediaKeysPane& pane) -> QWidget* {
             pane.idlePlayRows()->row(0)->setFocus(Qt::TabFocusReason);
             QTest::keyClick(pane.idlePlayRows()->row(0), Qt::Key_Down);
             EXPECT_EQ(QApplication::focusWidget(), pane.idlePlayRows()->row(3))
                 << "past the missing players";
             rig.world.workspace.install({"com.spotify.client", "Spotify", "/Applications/Spotify.app",
                                          std::nullopt, ActivationPolicy::regular});
             rig.link.bumpGeneration();
             EXPECT_TRUE(pane.idlePlayRows()->row(1)->isEnabled()) << "rebuilt";
             return pane.idlePlayRows()->row(3);
         }},
        {"Accessibility granted: Open System Settings hides, the switch above it takes it",
         [](SettingsAppRig& rig, MediaKeysPane& pane) -> QWidget* {
             pane.pauseRow()->toggle()->setFocus(Qt::TabFocusReason);
             QTest::keyClick(pane.pauseRow()->toggle(), Qt::Key_Tab);
             EXPECT_EQ(QApplication::focusWidget(), pane.openSettingsButton());
             rig.store.set("agent.accessibility", true);
             rig.postStatus();
             rig.clock.runDue();
             EXPECT_FALSE(pane.openSettingsButton()->isVisible());
             return pane.pauseRow()->toggle();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A plain SettingsAppRig inside a SettingsWindowAt puts the sidebar and its search field
        // in the window as wrong places the keyboard could go; the store is set and reloaded first
        // so the pane is built switched on.
        SettingsAppRig rig;
        rig.store.set("mediaKeys.enabled", true);
        rig.link.reload();
        SettingsWindowAt window(rig.link, "keys");
        MediaKeysPane& pane = window.pane<MediaKeysPane>();
        QWidget* heir = c.act(rig, pane);
        EXPECT_EQ(QApplication::focusWidget(), heir) << window.outside();
        // New choices show on the next turn of the event loop.
        QCoreApplication::processEvents();
        // The keyboard was given by a Tab reason and key clicks, so the heir must also show its
        // focus ring.
        EXPECT_TRUE(FocusRing::of(heir) && FocusRing::of(heir)->isShown()) << "the keyboard was used last";
    }
}

// Pause is stored as true and sends reload; switching the media keys off then disables the pause
// row but keeps its toggle on and its stored value.
TEST(MediaKeysPane, PauseWritesThroughTheModelAndKeepsItsValueWhileKeysAreOff) {
    Rig rig;
    rig.store.set("mediaKeys.enabled", true);
    rig.build();
    flip(rig.pane->pauseRow()->toggle());
    EXPECT_EQ(rig.store.object("mediaKeys.paused"), PlistValue(true));
    EXPECT_EQ(rig.commandWords(), std::vector<std::string>{"reload"});

    flip(rig.pane->mediaKeysRow()->toggle());
    EXPECT_FALSE(rig.pane->pauseRow()->isEnabled());
    EXPECT_TRUE(rig.pane->pauseRow()->toggle()->isOn());
    EXPECT_EQ(rig.store.object("mediaKeys.paused"), PlistValue(true));
}

// Spotify is installed, Music is not and the switch is off. Only the switch and the Open System
// Settings button are enabled, "Ask me" is the selected choice, and the list follows the order of
// the accessible tree.
TEST(MediaKeysPane, ScreenReaderMeetsEveryControlByRoleNameAndState) {
    Rig rig;
    installPlayer(rig, "com.spotify.client", "Spotify");
    rig.build();
    expectControls(rig.pane.get(),
                   {{QAccessible::CheckBox, "Send media keys to your player", false, false},
                    {QAccessible::Button, "Ask me, Once; Tonwell remembers your answer", true, true},
                    {QAccessible::Button, "Open Spotify and play", false, true},
                    {QAccessible::Button, "Open Music and play, Not installed", false, true},
                    {QAccessible::Button, "Do nothing, Music never pops up", false, true},
                    {QAccessible::CheckBox, "Pause for now", false, true},
                    {QAccessible::Button, "Open System Settings", false, false}});
}

} // namespace
} // namespace tw::test
