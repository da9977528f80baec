/*
 * Tests the guide's play-key step, built inside a GuideStepRig after the test has installed
 * players and set store keys, since the step reads both when it is made. The idle-play control
 * lists only the installed players, followed by "Ask" and "None". Entering the step fills in
 * defaults for mediaKeys.idlePlay and mediaKeys.enabled, and each write is followed by a "reload"
 * command and one link generation. The request button sets the shared accessRequested flag, posts
 * guideVisible false, asks the agent, and shows the drag tile after Step::tileDelay. Leaving the
 * step or a grant stops that tile from appearing.
 */
#include "GuideRig.h"
#include "GuideStepRig.h"
#include "SettingsApp/GuidePlayKeyStep.h"
#include "SettingsApp/GuideVisible.h"
#include "Verdel/KitWrappedText.h"
#include "Verdel/VDRow.h"
#include "Verdel/VDSegmented.h"
#include "Verdel/VDStatus.h"

#include <QApplication>
#include <algorithm>
#include <gtest/gtest.h>

namespace tw::test {
namespace {

using Step = GuidePlayKeyStep;

// Returns the built step by reference; the rig owns it. With keepCommands the commands sent while
// building stay recorded, which the default-filling test needs in order to see the writes made on
// entry.
Step& build(GuideStepRig& rig, bool keepCommands = false) {
    return rig.build<Step>(makePlayKeyStep, keepCommands);
}

// Both helpers must run before build, because the control's segments come from the apps installed
// when the step is made or when the link next changes.
void installSpotify(GuideStepRig& rig) {
    rig.installApp(Step::spotify, "Spotify");
}
void installMusic(GuideStepRig& rig) {
    rig.installApp(Step::music, "Music");
}

// Collects segment titles in display order so a whole control can be compared against one
// QStringList; gives an empty list when count() is 0.
QStringList segments(const VDSegmented* control) {
    QStringList out;
    for (int i = 0; i < control->count(); ++i)
        out << control->title(i);
    return out;
}

// How long the test waits past the request.
constexpr double justBefore = Step::tileDelay - 0.01;

TEST(GuidePlayKeyStep, IdlePlayOffersOnlyThePlayersThatAreInstalled) {
    struct Case {
        bool spotify;
        bool music;
        QStringList options;
        QString chosen;
    };
    // The chosen default is the Step::spotify player when it is installed and "Ask" otherwise. For
    // example, Music alone gives Music, Ask, None with "Ask" chosen, so an installed Music app
    // never becomes the default by itself.
    const Case cases[] = {
        {true, true, {"Spotify", "Music", "Ask", "None"}, "Spotify"},
        {false, true, {"Music", "Ask", "None"}, "Ask"},
        {true, false, {"Spotify", "Ask", "None"}, "Spotify"},
        {false, false, {"Ask", "None"}, "Ask"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options.join(" ").toStdString());
        // A fresh rig for each case keeps installed apps and stored keys from leaking between
        // cases.
        GuideStepRig rig;
        if (c.spotify)
            installSpotify(rig);
        if (c.music)
            installMusic(rig);
        Step& step = build(rig);
        VDSegmented* control = step.idlePlayControl();
        EXPECT_EQ(segments(control), c.options);
        EXPECT_EQ(control->label(), "When nothing is playing, play opens");
        EXPECT_TRUE(control->isChosen(int(c.options.indexOf(c.chosen))));
        // Choosing "None" stores it, announced as every write is.
        rig.clearCommands();
        // The "None" segment stores the value "nothing" rather than its title.
        control->choose(int(c.options.indexOf("None")));
        EXPECT_EQ(rig.store.string("mediaKeys.idlePlay"), "nothing");
        EXPECT_EQ(rig.commandWords(), std::vector<std::string>{"reload"});
        // "None" is last in every case, so count() - 1 checks the segment that was just chosen.
        EXPECT_TRUE(control->isChosen(control->count() - 1));
    }
    // A player installed while the step is shown joins at the link's next change.
    GuideStepRig rig;
    Step& step = build(rig);
    installMusic(rig);
    // The published key has nothing to do with players; it only makes the link change, so the step
    // re-reads the installed apps and the late Music joins.
    rig.publish("agent.inCall", true);
    EXPECT_EQ(segments(step.idlePlayControl()), (QStringList{"Music", "Ask", "None"}));
}

TEST(GuidePlayKeyStep, EnteringFillsInTheTwoDefaults) {
    struct Case {
        const char* name;
        bool spotify;
        // For these optionals, nullopt means the key is absent, whether before build (idlePlay,
        // enabled) or after it (the After fields).
        std::optional<PlistValue> idlePlay;
        bool accessibility;
        std::optional<PlistValue> enabled;
        std::optional<PlistValue> idlePlayAfter;
        std::optional<PlistValue> enabledAfter;
        std::vector<std::string> commands;
    };
    // idlePlay becomes "spotify" only when that player is installed and the stored value is
    // missing or not a string; the integer 2 is replaced, while "nothing" is kept. enabled becomes
    // true only when accessibility is granted and the key is not already true. "both" writes both
    // keys, so it sends two reloads.
    const Case cases[] = {
        {"spotify, nothing stored",
         true,
         std::nullopt,
         false,
         std::nullopt,
         PlistValue("spotify"),
         std::nullopt,
         {"reload"}},
        {"no spotify", false, std::nullopt, false, std::nullopt, std::nullopt, std::nullopt, {}},
        {"a choice made",
         true,
         PlistValue("nothing"),
         false,
         std::nullopt,
         PlistValue("nothing"),
         std::nullopt,
         {}},
        {"not a string",
         true,
         PlistValue(std::int64_t(2)),
         false,
         std::nullopt,
         PlistValue("spotify"),
         std::nullopt,
         {"reload"}},
        {"trusted, keys off",
         false,
         std::nullopt,
         true,
         PlistValue(false),
         std::nullopt,
         PlistValue(true),
         {"reload"}},
        {"trusted, keys never set",
         false,
         std::nullopt,
         true,
         std::nullopt,
         std::nullopt,
         PlistValue(true),
         {"reload"}},
        {"trusted, keys on", false, std::nullopt, true, PlistValue(true), std::nullopt, PlistValue(true), {}},
        {"both",
         true,
         std::nullopt,
         true,
         std::nullopt,
         PlistValue("spotify"),
         PlistValue(true),
         {"reload", "reload"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GuideStepRig rig;
        if (c.spotify)
            installSpotify(rig);
        if (c.idlePlay)
            rig.store.set("mediaKeys.idlePlay", *c.idlePlay);
        if (c.enabled)
            rig.store.set("mediaKeys.enabled", *c.enabled);
        // Set in every case, false included, so the step always finds an explicit value.
        rig.store.set("agent.accessibility", c.accessibility);
        // Captured before build so that only the step's own writes are counted against it; the
        // empty-command cases show that build itself adds no generation.
        const int generation = rig.link.generation();
        // Keeps the commands sent during construction, since the defaults are written then.
        Step& step = build(rig, true);
        EXPECT_EQ(rig.store.object("mediaKeys.idlePlay"), c.idlePlayAfter);
        EXPECT_EQ(rig.store.object("mediaKeys.enabled"), c.enabledAfter);
        EXPECT_EQ(rig.commandWords(), c.commands);
        // Each write is followed by its redraw.
        EXPECT_EQ(rig.link.generation(), generation + int(c.commands.size()));
        // The Step::spotify player is listed first whenever it is installed, so a defaulted
        // "spotify" must select segment 0.
        if (c.idlePlayAfter == PlistValue("spotify")) {
            EXPECT_TRUE(step.idlePlayControl()->isChosen(0));
        }
    }
}

TEST(GuidePlayKeyStep, TheAccessibilityRowAndButtonsFollowTheGrantAndTheRequest) {
    struct Case {
        bool accessibility;
        bool requested;
        QString detail;
        VDStatus::Kind status;
        QStringList actions;
    };
    // The request flag only matters while access is still waiting. Once access is granted, both
    // requested states show the same detail and only Continue and Back, with no request button.
    const Case cases[] = {
        {false,
         false,
         "Lets Tonwell read the media keys.",
         VDStatus::Kind::waiting,
         {"Turn On Media Keys", "Skip", "Back"}},
        {false,
         true,
         "Switch on Tonwell, or drag in the tile.",
         VDStatus::Kind::waiting,
         {"Open Again", "Skip", "Back"}},
        {true, false, "Media keys are on.", VDStatus::Kind::allowed, {"Continue", "Back"}},
        {true, true, "Media keys are on.", VDStatus::Kind::allowed, {"Continue", "Back"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.detail.toStdString() + (c.requested ? " requested" : ""));
        GuideStepRig rig;
        // Set before build because the step reads the flag when it is made to pick its wording.
        rig.accessRequested = c.requested;
        rig.store.set("agent.accessibility", c.accessibility);
        Step& step = build(rig);
        EXPECT_EQ(step.accessibilityRow()->title(), "Accessibility");
        EXPECT_EQ(step.accessibilityRow()->glyph(), GlyphName::key);
        EXPECT_EQ(step.accessibilityRow()->detail().value_or(QString()), c.detail);
        EXPECT_EQ(step.accessibilityStatus()->state(), c.status);
        EXPECT_EQ(step.accessibilityStatus()->word(), c.accessibility ? "Allowed" : "Waiting");
        EXPECT_EQ(actionTitles(step), c.actions);
        // The forward button reads "Continue" when access is granted and "Skip" otherwise. It is
        // primary with an arrow only in the granted case.
        const VDButtonStyle forward = step.forwardButton()->buttonStyle();
        EXPECT_EQ(forward.variant(),
                  c.accessibility ? VDButtonStyle::Variant::primary : VDButtonStyle::Variant::secondary);
        EXPECT_EQ(forward.arrow(), c.accessibility);
        // requestButton() is null in the granted cases, where the actions list no request.
        if (step.requestButton()) {
            EXPECT_EQ(step.requestButton()->buttonStyle().variant(), VDButtonStyle::Variant::primary);
            EXPECT_FALSE(step.requestButton()->buttonStyle().arrow());
        }
        // Skip and Continue both move the guide on once.
        press(step.forwardButton());
        EXPECT_EQ(rig.nexts, 1);
    }
}

TEST(GuidePlayKeyStep, TurningOnMediaKeysHidesTheGuideAsksTheAgentAndShowsTheTileLater) {
    GuideStepRig rig;
    Step& step = build(rig);
    // Clears earlier posts so that localNotifications() shows only what the press posts.
    rig.local.clearPosted();
    // What the agent had been sent when the guide was told to hide.
    std::vector<std::string> sentWhenHidden;
    // The observer copies the commands at the moment guideVisible is posted, which shows that
    // "reload" went out before the guide hid and "requestAccessibility" only after it.
    auto token = rig.local.observe(
        guideVisible, [&](const std::string&, const std::string&) { sentWhenHidden = rig.commandWords(); });

    press(step.requestButton());
    EXPECT_TRUE(rig.accessRequested);
    EXPECT_EQ(rig.store.object("mediaKeys.enabled"), PlistValue(true));
    // The single write to mediaKeys.enabled accounts for the one generation.
    EXPECT_EQ(rig.link.generation(), 1);
    // Settings::changed comes first with an empty object, then guideVisible with "false".
    EXPECT_EQ(rig.localNotifications(), (std::vector<std::string>{std::string(Settings::changed) + " ",
                                                                  std::string(guideVisible) + " false"}));
    EXPECT_EQ(sentWhenHidden, std::vector<std::string>{"reload"});
    // Order matters: the reload is sent before requestAccessibility, and neither carries
    // arguments.
    EXPECT_EQ(rig.commands(),
              (std::vector<SettingsAppRig::Command>{{"reload", {}}, {"requestAccessibility", {}}}));
    EXPECT_EQ(step.requestButton()->text(), "Open Again");
    EXPECT_EQ(step.accessibilityRow()->detail().value_or(QString()),
              "Switch on Tonwell, or drag in the tile.");

    // justBefore is tileDelay - 0.01, so the tile is still hidden; the next 0.01 reaches exactly
    // tileDelay.
    rig.clock.advance(justBefore);
    EXPECT_FALSE(rig.tile.shown());
    rig.clock.advance(0.01);
    EXPECT_TRUE(rig.tile.shown());

    // "Open Again" asks again; the tile is already there.
    rig.clearCommands();
    // Every press sends the reload and the request again, even though the tile is already showing.
    press(step.requestButton());
    EXPECT_EQ(rig.commandWords(), (std::vector<std::string>{"reload", "requestAccessibility"}));
    rig.clock.advance(Step::tileDelay);
    EXPECT_TRUE(rig.tile.shown());

    // The grant turns the screen: the guide itself hides the tile and comes back.
    rig.publish("agent.accessibility", true);
    EXPECT_EQ(step.accessibilityRow()->detail().value_or(QString()), "Media keys are on.");
    EXPECT_EQ(step.accessibilityStatus()->state(), VDStatus::Kind::allowed);
    EXPECT_EQ(actionTitles(step), (QStringList{"Continue", "Back"}));
}

// Each leave happens halfway through the delay, followed by a full tileDelay more: 1.5 × tileDelay
// after the request, past the point where the tile would otherwise have appeared.
TEST(GuidePlayKeyStep, TheTileStaysAwayWhenTheStepIsLeftOrAccessIsGrantedFirst) {
    const std::pair<const char*, std::function<void(GuideStepRig&, Step&)>> cases[] = {
        {"the screen is gone", [](GuideStepRig& rig, Step&) { rig.destroy(); }},
        {"back", [](GuideStepRig&, Step& step) { press(qobject_cast<QAbstractButton*>(step.backButton())); }},
        {"skip", [](GuideStepRig&, Step& step) { press(step.forwardButton()); }},
        {"granted", [](GuideStepRig& rig, Step&) { rig.publish("agent.accessibility", true); }},
    };
    for (const auto& [name, leave] : cases) {
        SCOPED_TRACE(name);
        GuideStepRig rig;
        Step& step = build(rig);
        press(step.requestButton());
        rig.clock.advance(Step::tileDelay / 2);
        leave(rig, step);
        rig.clock.advance(Step::tileDelay);
        EXPECT_FALSE(rig.tile.shown());
    }
}

TEST(GuidePlayKeyStep, AGrantTheRequestsOwnReReadFindsKeepsTheGuideShown) {
    // Runs the whole guide window, opened on the play-key step, so the window's visibility and its
    // own drag tile can be observed.
    GuideRig g(OnboardingStep::playKey);
    g.rig.clearCommands();
    // The agent has the permission already, but the guide's link has not read it yet.
    g.rig.store.set("agent.accessibility", true);
    // Pressed by name through the accessibility tree, as a screen reader would press it.
    ASSERT_TRUE(press(g.window(), "Turn On Media Keys"));
    EXPECT_TRUE(findButton(g.window(), "Continue"));
    // Only the reload goes out: its re-read already finds the grant, so the step switches to
    // Continue without sending requestAccessibility or hiding the guide.
    EXPECT_EQ(g.rig.commandWords(), std::vector<std::string>{"reload"});
    // Long past the tile's delay and the tile's give-up had it been shown.
    const double giveUp =
        Step::tileDelay + DragTileController::missesNeverSeen * DragTileController::followInterval;
    // Steps in followInterval increments up to one second past giveUp, and checks at each step
    // that the window stays visible and the tile stays hidden.
    for (double t = 0; t < giveUp + 1; t += DragTileController::followInterval) {
        g.settle(DragTileController::followInterval);
        ASSERT_TRUE(g.window()->isVisible()) << "at " << t << " s";
        ASSERT_FALSE(g.view().dragTile().shown()) << "at " << t << " s";
    }
    // No guideVisible "false" was ever posted during the whole run.
    EXPECT_EQ(std::ranges::count(g.visibility(), "false"), 0);
    EXPECT_EQ(g.rig.commandWords(), std::vector<std::string>{"reload"});
}

TEST(GuidePlayKeyStep, KeyboardAndScreenReaderReachEveryControl) {
    GuideStepRig rig;
    installSpotify(rig);
    installMusic(rig);
    // The stored "music" makes the Music segment the chosen one, which the Left key then moves
    // away from.
    rig.store.set("mediaKeys.idlePlay", "music");
    Step& step = build(rig);
    expectControls(&step, {
                              {QAccessible::RadioButton, "Spotify", false, false},
                              {QAccessible::RadioButton, "Music", true, false},
                              {QAccessible::RadioButton, "Ask", false, false},
                              {QAccessible::RadioButton, "None", false, false},
                              {QAccessible::Button, "Turn On Media Keys", false, false},
                              {QAccessible::Button, "Skip", false, false},
                              {QAccessible::Button, "Back", false, false},
                          });
    EXPECT_EQ(spoken(step.idlePlayControl()).name, "When nothing is playing, play opens");
    EXPECT_EQ(spoken(step.accessibilityStatus()).name, "Waiting");

    // Left moves from Music to the segment before it, and the choice is stored at once.
    QTest::keyClick(step.idlePlayControl(), Qt::Key_Left);
    EXPECT_EQ(rig.store.string("mediaKeys.idlePlay"), "spotify");

    // The request by keyboard: "Open Again" takes the keyboard where "Turn On Media Keys" had it.
    QApplication::setActiveWindow(&step);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&step));
    step.requestButton()->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_EQ(step.requestButton()->text(), "Open Again");
    // The button keeps keyboard focus through its change of title, so a keyboard user can press it
    // again.
    EXPECT_EQ(QApplication::focusWidget(), step.requestButton());
}

} // namespace
} // namespace tw::test
