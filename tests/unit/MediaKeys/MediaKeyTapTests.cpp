#include "tests/support/MediaKeyFixture.h"

#include <gtest/gtest.h>

using namespace tw;
using namespace tw::test;
using State = MediaKeyTap::State;
using Key = sim::SimEventTaps::MediaKey;

namespace {

TEST(MediaKeyTap, StateTable) {
    struct Case {
        bool enabled, paused, trusted, creationFails;
        State state;
        std::vector<double> timers;
        int liveTaps;
        std::vector<std::string> log;
    };
    const Case cases[] = {
        {false, false, true, false, State::off, {}, 0, {}},
        {true, true, true, false, State::off, {}, 0, {}},
        {false, true, false, false, State::off, {}, 0, {}},
        {true, false, false, false, State::needsAccessibility, {1.0}, 0, {}},
        {true, false, true, false, State::running, {30.0}, 1, {"media key tap running"}},
        {true, false, true, true, State::needsAccessibility, {1.0}, 0, {"could not create media key tap"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "enabled " << c.enabled << " paused " << c.paused << " trusted "
                                        << c.trusted << " failing " << c.creationFails);
        MediaKeyRig rig;
        rig.settings.setMediaKeysPaused(c.paused);
        rig.keys.failCreation(c.creationFails);
        auto& tap = rig.make(c.enabled, c.trusted);
        EXPECT_EQ(tap.state(), c.state);
        EXPECT_EQ(rig.healthTimers(), c.timers);
        EXPECT_EQ(rig.keys.liveTaps(), c.liveTaps);
        EXPECT_EQ(rig.keys.tapActive(), c.liveTaps == 1);
        EXPECT_EQ(rig.logLines(), c.log);
        EXPECT_EQ(rig.changes, c.state == State::off ? 0 : 1);
    }
}

TEST(MediaKeyTap, GrantingAccessibilityStartsTheTapWithinASecond) {
    MediaKeyRig rig;
    auto& tap = rig.make(true, false);
    rig.clock.advance(5);
    EXPECT_EQ(tap.state(), State::needsAccessibility);
    EXPECT_EQ(rig.keys.tapsCreated(), 0);

    rig.world.accessibility.setTrusted(true);
    // One interval and its tolerance at most.
    rig.clock.advance(1.25);
    EXPECT_EQ(tap.state(), State::running);
    EXPECT_TRUE(rig.keys.tapActive());
    EXPECT_EQ(rig.healthTimers(), std::vector<double>{30.0});
    EXPECT_EQ(rig.changes, 2);
}

TEST(MediaKeyTap, RevokedAccessibilityIsNoticedAtTheNextCheck) {
    MediaKeyRig rig;
    auto& tap = rig.make();
    rig.world.accessibility.setTrusted(false);
    rig.clock.advance(29);
    EXPECT_EQ(tap.state(), State::running);
    rig.clock.advance(1 + 7.5);
    EXPECT_EQ(tap.state(), State::needsAccessibility);
    EXPECT_EQ(rig.keys.liveTaps(), 0);
    EXPECT_EQ(rig.healthTimers(), std::vector<double>{1.0});
}

TEST(MediaKeyTap, PausingRemovesTheTapAndTheTimer) {
    MediaKeyRig rig;
    auto& tap = rig.make();
    rig.changes = 0;
    rig.settings.setMediaKeysPaused(true);
    EXPECT_EQ(tap.state(), State::off);
    EXPECT_EQ(rig.keys.liveTaps(), 0);
    EXPECT_TRUE(rig.healthTimers().empty());
    EXPECT_EQ(rig.changes, 1);

    // Off: no checks at all, so Accessibility is not asked either.
    const int checks = rig.world.accessibility.checks();
    rig.clock.advance(120);
    EXPECT_EQ(rig.world.accessibility.checks(), checks);
}

TEST(MediaKeyTap, ASettingsChangeThatChangesNothingKeepsStateAndTimer) {
    MediaKeyRig rig;
    auto& tap = rig.make();
    rig.clock.advance(10);
    const auto before = rig.clock.activeTimers();
    rig.changes = 0;
    rig.settings.setIdlePlay(IdlePlayAction::music);
    EXPECT_EQ(tap.state(), State::running);
    EXPECT_EQ(rig.changes, 0);
    EXPECT_EQ(rig.keys.tapsCreated(), 1);
    const auto after = rig.clock.activeTimers();
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < after.size(); ++i)
        EXPECT_EQ(after[i].nextFire, before[i].nextFire);
}

// Off with "mediaKeys.enabled" true, a store change nobody announced is picked up on wake, not before.
TEST(MediaKeyTap, WakeRechecksWhileEnabled) {
    MediaKeyRig rig;
    rig.settings.setMediaKeysPaused(true);
    auto& tap = rig.make();
    rig.prefs.store.set("mediaKeys.paused", false);
    rig.clock.advance(60);
    EXPECT_EQ(tap.state(), State::off);
    rig.world.power.sleep();
    rig.world.power.wake();
    rig.clock.advance(0.01);
    EXPECT_EQ(tap.state(), State::running);
    EXPECT_EQ(rig.healthTimers(), std::vector<double>{30.0});
}

// The system disables the tap when its callback is slow or for secure input; it is enabled again at once.
TEST(MediaKeyTap, SystemDisablingIsRepairedAtOnce) {
    for (bool timeout : {true, false}) {
        SCOPED_TRACE(timeout ? "time-out" : "user input");
        MediaKeyRig rig;
        rig.make();
        if (timeout)
            rig.keys.disableByTimeout();
        else
            rig.keys.disableByUserInput();
        EXPECT_FALSE(rig.keys.tapActive());
        rig.clock.runDue();
        EXPECT_TRUE(rig.keys.tapActive());
        EXPECT_EQ(rig.logLines().back(),
                  timeout ? "media key tap disabled by the system (4294967294); re-enabling"
                          : "media key tap disabled by the system (4294967295); re-enabling");
    }
}

TEST(MediaKeyTap, ATapFoundDisabledIsReEnabledAtTheHealthCheckOrOnWake) {
    for (bool wake : {false, true}) {
        SCOPED_TRACE(wake ? "wake" : "health check");
        MediaKeyRig rig;
        rig.make();
        rig.keys.disableByTimeout(false); // the notice got lost
        rig.clock.runDue();
        EXPECT_FALSE(rig.keys.tapActive());
        if (wake) {
            rig.world.power.sleep();
            rig.world.power.wake();
            rig.clock.advance(0.01);
        } else {
            rig.clock.advance(30 + 7.5);
        }
        EXPECT_TRUE(rig.keys.tapActive());
        EXPECT_EQ(rig.logCount("media key tap was disabled; re-enabling"), 1);
        EXPECT_EQ(rig.keys.tapsCreated(), 1);
    }
}

TEST(MediaKeyTap, KeysGoToThePlayerThatPlayedLast) {
    MediaKeyRig rig;
    rig.make();
    rig.launch(kSpotify);
    rig.launch(kMusic);
    rig.launch(kBrowser);
    // Nothing has played: Spotify before Music.
    EXPECT_EQ(rig.tap->currentTarget(), kSpotify);
    rig.setPlaying(kMusic, true);
    EXPECT_EQ(rig.tap->currentTarget(), kMusic);
    rig.tapKey(Key::next);
    rig.clock.advance(1);
    EXPECT_EQ(rig.statements(), std::vector<std::string>{kTellMusic + "next track"});

    // The browser plays: its keys are the system's.
    rig.setPlaying(kBrowser, true);
    EXPECT_EQ(rig.tap->currentTarget(), kBrowser);
    rig.keys.clearDeliveries();
    rig.tapKey(Key::play);
    rig.clock.advance(1);
    EXPECT_EQ(rig.keys.passedToSystem().size(), 2u);
    EXPECT_EQ(rig.statements().size(), 1u);
}

// The tracker hears of regular apps only, under the app that owns the playing process.
TEST(MediaKeyTap, PlayersAreRegularAppsOwningTheSound) {
    MediaKeyRig rig;
    auto& tap = rig.make();
    rig.launch(kMusic);
    rig.setPlaying(kMusic, true);
    auto widget = rig.world.launchApp("com.example.widget", ActivationPolicy::accessory);
    rig.world.setPlaying(widget, true);
    rig.clock.advance(0.5);
    EXPECT_EQ(tap.currentTarget(), kMusic);

    auto browser = rig.launch(kBrowser);
    rig.world.setPlaying(rig.world.startHelper(browser, "com.example.browser.helper"), true);
    rig.clock.advance(0.5);
    EXPECT_EQ(tap.currentTarget(), kBrowser);
    EXPECT_EQ(tap.tracker().history(), (std::vector<std::string>{kBrowser, kMusic}));
}

TEST(MediaKeyTap, NoTargetPlayAsksForIdlePlayAndOtherKeysPass) {
    MediaKeyRig rig;
    auto& tap = rig.make();
    EXPECT_EQ(tap.currentTarget(), std::nullopt);
    rig.tapKey(Key::play);
    EXPECT_EQ(rig.idlePlays, 1);
    EXPECT_EQ(rig.keys.swallowed().size(), 2u);
    rig.keys.clearDeliveries();
    rig.tapKey(Key::next);
    EXPECT_EQ(rig.keys.passedToSystem().size(), 2u);
    EXPECT_EQ(rig.idlePlays, 1);
}

TEST(MediaKeyTap, OnlyConsumedEventsAreSwallowed) {
    MediaKeyRig rig;
    rig.make();
    rig.launch(kSpotify);
    rig.setPlaying(kSpotify, true);
    auto& keys = rig.keys;
    keys.post(eventtype::systemDefined, 8, 0x000A00);        // sound up
    keys.post(eventtype::systemDefined, 7, 0x100A00);        // another subtype
    keys.post(eventtype::systemDefined, 8, 0x100C00);        // another state
    keys.post(eventtype::systemDefined, 8, 0x100A00, false); // cannot be read
    keys.post(10, 0, 0);                                     // a key-down, not in the mask
    keys.keyDown(Key::play);                                 // taken over
    keys.keyUp(Key::play);                                   // taken over
    rig.clock.runDue();
    const auto& all = keys.deliveries();
    ASSERT_EQ(all.size(), 7u);
    for (std::size_t i = 0; i < 5; ++i)
        EXPECT_FALSE(all[i].swallowed) << i;
    EXPECT_FALSE(all[4].seenByATap);
    EXPECT_TRUE(all[5].swallowed);
    EXPECT_TRUE(all[6].swallowed);
}

TEST(MediaKeyTap, HoldingNextSeeksSpotify) {
    MediaKeyRig rig;
    rig.make();
    rig.launch(kSpotify);
    rig.setPlaying(kSpotify, true);
    rig.players.setTrack(kSpotify, 3, 60);
    rig.keys.holdKey(Key::next, 1.0, 0.4, 0.1);
    rig.clock.advance(2);
    const std::string seek = kTellSpotify + "set player position to (player position + 5.0)";
    EXPECT_EQ(rig.statements(), (std::vector<std::string>{seek, seek, seek}));
    EXPECT_EQ(rig.players.status(kSpotify).track, 3);
    EXPECT_EQ(rig.keys.passedToSystem().size(), 0u);
}

TEST(MediaKeyTap, TheTrackerFollowsTheMonitorEvenWhileOff) {
    MediaKeyRig rig;
    auto& tap = rig.make(false);
    rig.launch(kSpotify);
    rig.launch(kMusic);
    rig.setPlaying(kSpotify, true);
    rig.setPlaying(kMusic, true);
    rig.setPlaying(kMusic, false);
    EXPECT_EQ(tap.tracker().history(), (std::vector<std::string>{kMusic, kSpotify}));
    EXPECT_EQ(tap.currentTarget(), kSpotify);
}

// Mend: a creation that keeps failing is logged once, not at every 1 s retry.
TEST(MediaKeyTap, ALastingCreationFailureIsLoggedOnce) {
    MediaKeyRig rig;
    rig.keys.failCreation();
    auto& tap = rig.make();
    rig.clock.advance(60);
    EXPECT_EQ(tap.state(), State::needsAccessibility);
    EXPECT_EQ(rig.logCount("could not create media key tap"), 1);

    // It works again, then fails again after a pause: a new failure, logged again.
    rig.keys.failCreation(false);
    rig.clock.advance(1.25);
    EXPECT_EQ(tap.state(), State::running);
    rig.settings.setMediaKeysPaused(true);
    rig.keys.failCreation();
    rig.settings.setMediaKeysPaused(false);
    rig.clock.advance(30);
    EXPECT_EQ(rig.logCount("could not create media key tap"), 2);
    EXPECT_EQ(rig.logCount("media key tap running"), 1);
}

enum class Repair { notice, healthCheck, newTap };
constexpr Repair repairs[] = {Repair::notice, Repair::healthCheck, Repair::newTap};

// Next held past the hold threshold while `player` plays: the agent has taken the press over.
void holdNext(MediaKeyRig& rig, const std::string& player) {
    rig.make();
    rig.launch(player);
    rig.setPlaying(player, true);
    rig.keys.keyDown(Key::next);
    rig.clock.advance(0.5);
    rig.keys.keyRepeat(Key::next);
    rig.clock.runDue();
    ASSERT_EQ(rig.keys.swallowed().size(), 2u);
}

// The tap goes off and is repaired in one of three ways; `meanwhile` happens while it is off.
void disableAndRepair(MediaKeyRig& rig, Repair repair, const std::function<void()>& meanwhile) {
    switch (repair) {
    case Repair::notice:
        rig.keys.disableByTimeout();
        meanwhile();
        rig.clock.runDue();
        break;
    case Repair::healthCheck:
        rig.keys.disableByTimeout(false);
        meanwhile();
        rig.clock.advance(30 + 7.5);
        break;
    case Repair::newTap:
        rig.settings.setMediaKeysPaused(true);
        meanwhile();
        rig.clock.runDue();
        rig.settings.setMediaKeysPaused(false);
        break;
    }
    ASSERT_TRUE(rig.keys.tapActive());
}

// Mend: a key-up lost while the system had the tap disabled leaves the key taken over no longer.
TEST(MediaKeyTap, AKeyUpLostWhileDisabledDoesNotSwallowTheNextPress) {
    for (Repair repair : repairs) {
        SCOPED_TRACE(static_cast<int>(repair));
        MediaKeyRig rig;
        holdNext(rig, kSpotify);
        // The release goes by unseen.
        disableAndRepair(rig, repair, [&] { rig.keys.keyUp(Key::next); });
        EXPECT_FALSE(rig.keys.deliveries().back().seenByATap);

        // Now the browser plays: next with its repeats and release are the system's.
        rig.world.quitApp(kSpotify);
        rig.launch(kBrowser);
        rig.setPlaying(kBrowser, true);
        rig.keys.clearDeliveries();
        rig.keys.holdKey(Key::next, 1.0, 0.4, 0.2);
        rig.clock.advance(2);
        EXPECT_EQ(rig.keys.deliveries().size(), 5u);
        EXPECT_TRUE(rig.keys.swallowed().empty());
    }
}

// Mend: a repair during a Music seek tells Music to resume (its release may be lost), and the rest of the
// press stays the agent's.
TEST(MediaKeyTap, ARepairDuringAMusicSeekResumesMusic) {
    for (Repair repair : repairs) {
        SCOPED_TRACE(static_cast<int>(repair));
        MediaKeyRig rig;
        holdNext(rig, kMusic);
        rig.clock.advance(1);
        ASSERT_EQ(rig.players.status(kMusic).state, sim::SimPlayers::State::fastForwarding);

        disableAndRepair(rig, repair, [] {});
        rig.clock.advance(1);
        EXPECT_EQ(rig.statements(),
                  (std::vector<std::string>{kTellMusic + "fast forward", kTellMusic + "resume"}));
        EXPECT_EQ(rig.players.status(kMusic).state, sim::SimPlayers::State::playing);

        // The key is still down: its repeats and release are not the system's, and skip nothing.
        rig.keys.clearDeliveries();
        rig.keys.keyRepeat(Key::next);
        rig.keys.keyUp(Key::next);
        rig.clock.advance(1);
        EXPECT_EQ(rig.keys.swallowed().size(), 2u);
        EXPECT_EQ(rig.statements().size(), 2u);
    }
}

} // namespace
