/*
 * Tests the simulated pieces that the media-key code runs against. SimPlayers parses tell
 * statements, runs them against simulated players and records each statement. SimEventTaps
 * delivers media-key events to taps only when trust, enabling and the run loop allow it.
 * World::load builds apps, players, accessibility and key presses from a JSON scenario. Scripts
 * run through run(), which executes them on a clock queue so that player slowness can pass in
 * simulated time.
 */
#include "Platform/Sim/World.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace tw;
using tw::sim::SimEventTaps;
using tw::sim::SimPlayers;
using tw::sim::World;
using State = SimPlayers::State;
using Key = SimEventTaps::MediaKey;

namespace {

const std::string music = "com.apple.Music";
const std::string spotify = "com.spotify.client";

// The script executes on the "test.scripts" queue, not inline. Advancing 5 s lets the queued block
// and any player slowness finish. The result is nullopt on success, or the error dictionary on
// failure.
std::optional<PlistDictionary> run(World& world, const std::string& source) {
    std::optional<PlistDictionary> result;
    world.clock().queue("test.scripts")->async([&] { result = world.players.make(source)->execute(); });
    world.clock().advance(5);
    return result;
}

// Reduces a result to "ok" when there is no error, and to the error's message string otherwise.
std::string message(const std::optional<PlistDictionary>& error) {
    if (!error)
        return "ok";
    return *error->at(scripterror::message).asString();
}

// True only when the app has a pid, audio knows a process object for that pid, and that process
// has output running. If any step is missing, the result is false.
bool outputRunning(World& world, const std::string& id) {
    auto pid = world.pid(id);
    auto object = pid ? world.audio.processObject(*pid) : std::nullopt;
    return object && world.audio.process(*object)->runningOutput;
}

// Both apps are installed but neither is started, so each test chooses what runs.
struct SimPlayersTest : testing::Test {
    World world;
    SimPlayersTest() {
        world.workspace.install({music, "Music", "/System/Applications/Music.app", std::nullopt});
        world.workspace.install({spotify, "Spotify", "/Applications/Spotify.app", std::nullopt});
    }
};

TEST_F(SimPlayersTest, OnlyTellStatementsInTheirPlayersWordsRun) {
    world.launchApp(music);
    world.launchApp(spotify);
    // A statement runs only when it uses its own player's exact wording. Another player's words,
    // or unknown words, fail with "found identifier". A second line or an escaped quote fails at
    // "unknown token". An id that is not installed fails with "Can’t get application id".
    const std::pair<const char*, const char*> cases[] = {
        {"tell application id \"com.apple.Music\" to playpause", "ok"},
        {"tell application id \"com.spotify.client\" to set player position to (player position + -5.0)",
         "ok"},
        {"tell application id \"com.spotify.client\" to fast forward",
         "Expected end of line but found identifier."},
        {"tell application id \"com.apple.Music\" to set player position to (player position + 5)",
         "Expected end of line but found identifier."},
        {"tell application id \"com.apple.Music\" to do shell script \"true\"",
         "Expected end of line but found identifier."},
        {"tell application id \"com.apple.Music\" to playpause\ndo shell script \"true\"",
         "Expected end of line but found unknown token."},
        {"do shell script \"true\"", "Expected end of line but found unknown token."},
        {"tell application id \"com.apple.Music\\\" to playpause",
         "Expected end of line but found unknown token."},
        {"tell application id \"com.example.radio\" to playpause",
         "Can\u2019t get application id \"com.example.radio\"."},
    };
    for (const auto& [source, expected] : cases) {
        SCOPED_TRACE(source);
        EXPECT_EQ(message(run(world, source)), expected);
    }
    // Every statement is recorded, including the ones that failed, so the count equals the number
    // of rows.
    EXPECT_EQ(world.players.statements().size(), std::size(cases));
}

// A tell to a player that is not running starts it first. The first playpause starts playback and
// audio output, and the second stops the output.
TEST_F(SimPlayersTest, ATellStartsAPlayerThatDoesNotRunAndPlaysThroughItsApp) {
    auto started = world.clock().now();
    EXPECT_EQ(message(run(world, "tell application id \"com.apple.Music\" to playpause")), "ok");
    EXPECT_FALSE(world.workspace.runningApplications(music).empty());
    EXPECT_EQ(world.players.status(music).state, State::playing);
    EXPECT_TRUE(outputRunning(world, music));
    EXPECT_GE(world.players.statements()[0].time, started);

    run(world, "tell application id \"com.apple.Music\" to playpause");
    EXPECT_FALSE(outputRunning(world, music));
    world.quitApp(music);
    // Quitting the app marks the player as not running and stopped.
    EXPECT_EQ(world.players.status(music).running, false);
    EXPECT_EQ(world.players.status(music).state, State::stopped);
}

TEST_F(SimPlayersTest, WindingMovesThePositionUntilResumed) {
    world.launchApp(music);
    world.players.setTrack(music, 4, 100);
    world.players.setState(music, State::playing);
    // The player starts on track 4 at 100 s. While fast forwarding, the 5 s that run() lets pass
    // move the position by windRate per second.
    run(world, "tell application id \"com.apple.Music\" to fast forward"); // 5 s pass
    EXPECT_EQ(world.players.status(music).state, State::fastForwarding);
    EXPECT_DOUBLE_EQ(world.players.status(music).position, 100 + 5 * SimPlayers::windRate);
    run(world, "tell application id \"com.apple.Music\" to resume");
    EXPECT_EQ(world.players.status(music).state, State::playing);
    EXPECT_DOUBLE_EQ(world.players.status(music).position, 125);
    // "back track" returns to the start of track 4 rather than to track 3. The 5 s that run() lets
    // pass then leave the position at 5.
    run(world, "tell application id \"com.apple.Music\" to back track");
    EXPECT_EQ(world.players.status(music).track, 4);
    EXPECT_DOUBLE_EQ(world.players.status(music).position, 5);
}

TEST_F(SimPlayersTest, SlownessRefusalAndScriptedFailures) {
    world.launchApp(spotify);
    // With a slowness of 3, the player acts only when its answer arrives 3 s later: at 2.9 s it is
    // still stopped.
    world.players.setSlowness(spotify, 3);
    world.clock().queue("test.scripts")->async([&] {
        world.players.make("tell application id \"com.spotify.client\" to playpause")->execute();
    });
    // The player acts when its answer comes.
    world.clock().advance(2.9);
    EXPECT_EQ(world.players.status(spotify).state, State::stopped);
    world.clock().advance(0.1);
    EXPECT_EQ(world.players.status(spotify).state, State::playing);

    world.players.refuseAutomation(spotify);
    auto refused = run(world, "tell application id \"com.spotify.client\" to playpause");
    // A refused script reports the message and error number shown, and the player's state is left
    // as it was.
    EXPECT_EQ(message(refused), "Not authorized to send Apple events to Spotify.");
    EXPECT_EQ(*refused->at(scripterror::number).asInteger(), -1743);
    EXPECT_EQ(world.players.status(spotify).state, State::playing);
    // make returns nullptr for an empty source.
    EXPECT_EQ(world.players.make(""), nullptr);
}

TEST(SimEventTaps, TapsSeeEventsOnlyWhenTrustedEnabledAndOnTheRunLoop) {
    World world;
    auto& taps = world.eventTaps;
    // The callback is a captureless function pointer, so the count lives in a static that is reset
    // at the start of each run.
    static int calls;
    calls = 0;
    EventTapCallback swallow = [](EventTapProxy*, EventType, Event*, void*) -> Event* {
        ++calls;
        return nullptr;
    };
    auto create = [&] {
        return taps.tapCreate(EventTapLocation::session, EventTapPlacement::headInsert,
                              EventTapOptions::defaultTap, eventMaskBit(eventtype::systemDefined), swallow,
                              nullptr);
    };
    // Without accessibility trust, tap creation fails.
    EXPECT_EQ(create(), nullptr); // not trusted
    world.accessibility.setTrusted(true);
    // failCreation makes creation fail even when trusted, until it is turned off again.
    taps.failCreation();
    EXPECT_EQ(create(), nullptr);
    taps.failCreation(false);
    auto port = create();
    ASSERT_NE(port, nullptr);
    auto source = taps.createRunLoopSource(port, 0);
    ASSERT_NE(source, nullptr);

    // Disabled at creation, then off the run loop: both pass.
    taps.keyDown(Key::play);
    port->enable(true);
    taps.keyDown(Key::play);
    taps.addToMainRunLoop(source);
    taps.keyDown(Key::play);
    world.clock().runDue();
    EXPECT_EQ(calls, 1);
    ASSERT_EQ(taps.deliveries().size(), 3u);
    EXPECT_FALSE(taps.deliveries()[0].seenByATap);
    EXPECT_FALSE(taps.deliveries()[1].seenByATap);
    EXPECT_TRUE(taps.deliveries()[2].swallowed);

    // Revoked trust: the tap stays but sees nothing.
    world.accessibility.setTrusted(false);
    taps.keyDown(Key::play);
    world.clock().runDue();
    EXPECT_FALSE(taps.deliveries().back().seenByATap);

    // An event posted before the tap was invalidated is never read.
    world.accessibility.setTrusted(true);
    taps.keyDown(Key::play);
    port->invalidate();
    world.clock().runDue();
    EXPECT_FALSE(taps.deliveries().back().swallowed);
    EXPECT_EQ(calls, 1);
    // After invalidate, the port no longer counts as a live tap.
    EXPECT_EQ(taps.liveTaps(), 0);
}

TEST(SimWorld, ScenarioGivesPlayersAccessibilityAndKeyPresses) {
    World world;
    // The scenario sets up a running player at track 2 and position 30, trust granted at 8 s, tap
    // creation that fails, and a "next" key pressed at 3 s and held for 1 s.
    world.load(nlohmann::json::parse(R"({
        "apps": [{"bundleID": "com.spotify.client", "name": "Spotify", "path": "/Applications/Spotify.app",
                  "running": true}],
        "players": [{"bundleID": "com.spotify.client", "state": "playing", "track": 2, "position": 30,
                     "slowness": 0.5}],
        "accessibility": {"trusted": false, "grantAfter": 8},
        "eventTap": {"failCreation": true},
        "mediaKeys": [{"key": "next", "at": 3, "hold": 1.0}]
    })"));
    world.clock().runDue();
    EXPECT_TRUE(outputRunning(world, spotify));
    EXPECT_EQ(world.players.status(spotify).track, 2);
    world.clock().advance(5);
    // Five seconds of playing move the position from 30 to 35.
    EXPECT_DOUBLE_EQ(world.players.status(spotify).position, 35);
    // Pressed at 3 s for 1 s: a key-down, repeats, a key-up, all to the system (no tap).
    auto deliveries = world.eventTaps.deliveries();
    ASSERT_GE(deliveries.size(), 3u);
    EXPECT_EQ(deliveries.front().time, 3);
    EXPECT_EQ(deliveries.front().data1, SimEventTaps::mediaKeyData(Key::next, true, false));
    EXPECT_EQ(deliveries.back().data1, SimEventTaps::mediaKeyData(Key::next, false, false));
    // No tap could be created, so every delivery is passed on to the system.
    EXPECT_EQ(world.eventTaps.passedToSystem().size(), deliveries.size());
    EXPECT_FALSE(world.accessibility.trusted());
    // The clock is at 5 s here, and these 3 s reach the grantAfter time of 8 s.
    world.clock().advance(3);
    EXPECT_TRUE(world.accessibility.trusted());
}

} // namespace
