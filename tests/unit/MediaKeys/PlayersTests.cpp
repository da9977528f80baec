/*
 * Tests Players::send and Players::launchAndPlay on a MediaKeyRig, a simulated world driven by a
 * virtual clock. send turns a command and a player into at most one tell statement and runs it
 * later on the players' queue, so each check first advances rig.clock and then reads
 * rig.statements(). A command for a player that is not running sends nothing and does not start
 * it. launchAndPlay opens the player in the background when needed and then asks it to play, once
 * or twice. Failures show up only in rig.logLines().
 */
#include "tests/support/MediaKeyFixture.h"

#include <gtest/gtest.h>

using namespace tw;
using namespace tw::test;
using State = sim::SimPlayers::State;

namespace {

TEST(Players, ScriptTableSendsTheExactStatementToARunningPlayer) {
    // A row with no statement means that pair must run nothing at all.
    struct Case {
        PlayerCommand command;
        ScriptablePlayer player;
        std::optional<std::string> statement;
    };
    // The seek rows show the offset written with at least one decimal digit: -12 gives "-12.0" and
    // 1e300 gives "1.0e+300". kMusic has no seek statement, and kSpotify has none for fastForward,
    // rewind or resume.
    const Case cases[] = {
        {PlayerCommand::playPause, ScriptablePlayer::music, kTellMusic + "playpause"},
        {PlayerCommand::playPause, ScriptablePlayer::spotify, kTellSpotify + "playpause"},
        {PlayerCommand::nextTrack, ScriptablePlayer::music, kTellMusic + "next track"},
        {PlayerCommand::nextTrack, ScriptablePlayer::spotify, kTellSpotify + "next track"},
        {PlayerCommand::previousTrack, ScriptablePlayer::music, kTellMusic + "back track"},
        {PlayerCommand::previousTrack, ScriptablePlayer::spotify, kTellSpotify + "previous track"},
        {PlayerCommand::playIfNotPlaying, ScriptablePlayer::music,
         kTellMusic + "if player state is not playing then play"},
        {PlayerCommand::playIfNotPlaying, ScriptablePlayer::spotify,
         kTellSpotify + "if player state is not playing then play"},
        {PlayerCommand::fastForward, ScriptablePlayer::music, kTellMusic + "fast forward"},
        {PlayerCommand::fastForward, ScriptablePlayer::spotify, std::nullopt},
        {PlayerCommand::rewind, ScriptablePlayer::music, kTellMusic + "rewind"},
        {PlayerCommand::rewind, ScriptablePlayer::spotify, std::nullopt},
        {PlayerCommand::resume, ScriptablePlayer::music, kTellMusic + "resume"},
        {PlayerCommand::resume, ScriptablePlayer::spotify, std::nullopt},
        {PlayerCommand::seek(5.0), ScriptablePlayer::music, std::nullopt},
        {PlayerCommand::seek(5.0), ScriptablePlayer::spotify,
         kTellSpotify + "set player position to (player position + 5.0)"},
        {PlayerCommand::seek(-5.0), ScriptablePlayer::spotify,
         kTellSpotify + "set player position to (player position + -5.0)"},
        {PlayerCommand::seek(0.25), ScriptablePlayer::spotify,
         kTellSpotify + "set player position to (player position + 0.25)"},
        {PlayerCommand::seek(-12), ScriptablePlayer::spotify,
         kTellSpotify + "set player position to (player position + -12.0)"},
        {PlayerCommand::seek(0.1), ScriptablePlayer::spotify,
         kTellSpotify + "set player position to (player position + 0.1)"},
        {PlayerCommand::seek(1e300), ScriptablePlayer::spotify,
         kTellSpotify + "set player position to (player position + 1.0e+300)"},
        // Not a number the script could read as one: nothing goes out.
        {PlayerCommand::seek(std::numeric_limits<double>::quiet_NaN()), ScriptablePlayer::spotify,
         std::nullopt},
        {PlayerCommand::seek(-std::numeric_limits<double>::infinity()), ScriptablePlayer::spotify,
         std::nullopt},
    };
    for (const auto& c : cases) {
        // The rows have no names, so a failure is labelled with the player's raw value, the
        // command kind as an int and the seek seconds.
        SCOPED_TRACE(testing::Message() << c.player.rawValue() << " " << static_cast<int>(c.command.kind())
                                        << " " << c.command.seconds());
        // Each row gets a fresh rig, so statements and log lines from one row cannot carry into
        // the next.
        MediaKeyRig rig;
        // The player must be running, because send does nothing for a player that is not (see
        // ACommandNeverLaunchesAPlayer).
        rig.launch(std::string(c.player.rawValue()));
        Players::send(c.command, c.player);
        // This is checked before the clock moves: send only queues the script.
        EXPECT_TRUE(rig.statements().empty()) << "runs on the players' queue, not in send";
        // One simulated second is enough for the queued script to run.
        rig.clock.advance(1);
        if (c.statement)
            EXPECT_EQ(rig.statements(), std::vector<std::string>{*c.statement});
        else
            EXPECT_TRUE(rig.statements().empty());
        // A pair with no statement is dropped quietly; it logs nothing.
        EXPECT_TRUE(rig.logLines().empty());
    }
}

// Three commands go to every scriptable player while none is running. After 10 s there are no
// statements, no running apps and no opens.
TEST(Players, ACommandNeverLaunchesAPlayer) {
    MediaKeyRig rig;
    for (auto player : ScriptablePlayer::allCases)
        for (auto command :
             {PlayerCommand::playPause, PlayerCommand::nextTrack, PlayerCommand::playIfNotPlaying})
            Players::send(command, player);
    rig.clock.advance(10);
    EXPECT_TRUE(rig.statements().empty());
    EXPECT_TRUE(rig.world.workspace.runningApplications(kMusic).empty());
    EXPECT_TRUE(rig.world.workspace.runningApplications(kSpotify).empty());
    EXPECT_TRUE(rig.world.workspace.opens().empty());
}

// With a slowness of 0.4, each statement answers 0.4 s after it starts, and the next one starts
// only after that answer. So the three statements run 0.4 s apart, in the order they were sent.
TEST(Players, ScriptsRunOneAtATimeInTheOrderSent) {
    MediaKeyRig rig;
    rig.launch(kSpotify);
    rig.players.setSlowness(kSpotify, 0.4);
    Players::send(PlayerCommand::playPause, ScriptablePlayer::spotify);
    Players::send(PlayerCommand::nextTrack, ScriptablePlayer::spotify);
    Players::send(PlayerCommand::seek(-5), ScriptablePlayer::spotify);
    rig.clock.advance(2);
    auto statements = rig.players.statements();
    ASSERT_EQ(statements.size(), 3u);
    EXPECT_EQ(statements[0].source, kTellSpotify + "playpause");
    EXPECT_EQ(statements[1].source, kTellSpotify + "next track");
    EXPECT_EQ(statements[2].source, kTellSpotify + "set player position to (player position + -5.0)");
    // If the scripts ran side by side they would share a start time, so a gap equal to the
    // slowness proves they run one after another.
    EXPECT_DOUBLE_EQ(statements[1].time - statements[0].time, 0.4);
    EXPECT_DOUBLE_EQ(statements[2].time - statements[1].time, 0.4);
    // playpause starts the stopped player, nextTrack moves it from track 1 to 2, and the seek
    // leaves the track alone.
    EXPECT_EQ(rig.players.status(kSpotify).state, State::playing);
    EXPECT_EQ(rig.players.status(kSpotify).track, 2);
}

// refuseAutomation makes kMusic refuse the script, and failNext fails kSpotify's next script with
// a dictionary that has no message. Each failure is logged as "player command failed (<bundle
// id>): " followed by the message, or by the whole error dictionary when there is no message.
TEST(Players, ScriptErrorsAreLoggedWithTheirMessage) {
    MediaKeyRig rig;
    rig.launch(kMusic);
    rig.launch(kSpotify);
    rig.players.refuseAutomation(kMusic);
    Players::send(PlayerCommand::playPause, ScriptablePlayer::music);
    // An error without a message is logged whole.
    rig.players.failNext(kSpotify, {{scripterror::number, -600}, {scripterror::appName, "Spotify"}});
    Players::send(PlayerCommand::nextTrack, ScriptablePlayer::spotify);
    rig.clock.advance(1);
    EXPECT_EQ(rig.logLines(),
              (std::vector<std::string>{
                  "player command failed (com.apple.Music): Not authorized to send Apple events to Music.",
                  "player command failed (com.spotify.client): {NSAppleScriptErrorAppName = \"Spotify\"; "
                  "NSAppleScriptErrorNumber = -600}"}));
    // A failed script changes nothing: Music stays stopped and kSpotify stays on track 1.
    EXPECT_EQ(rig.players.status(kMusic).state, State::stopped);
    EXPECT_EQ(rig.players.status(kSpotify).track, 1);
}

// launchAndPlay of a player that is not running opens its path without activating or hiding it.
TEST(Players, LaunchAndPlayOpensInTheBackgroundAndAsksTwice) {
    MediaKeyRig rig;
    Players::launchAndPlay(ScriptablePlayer::music);
    ASSERT_EQ(rig.world.workspace.opens().size(), 1u);
    const auto& open = rig.world.workspace.opens()[0];
    EXPECT_EQ(open.url, "/System/Applications/Music.app");
    EXPECT_FALSE(open.configuration.activates);
    EXPECT_FALSE(open.configuration.hides);

    // Opening takes 1.5 s; the completion follows the launch.
    rig.clock.advance(1.5);
    EXPECT_FALSE(rig.world.workspace.runningApplications(kMusic).empty());
    EXPECT_TRUE(rig.statements().empty());
    rig.clock.advance(10);
    auto statements = rig.players.statements();
    ASSERT_EQ(statements.size(), 2u);
    for (const auto& s : statements)
        EXPECT_EQ(s.source, kTellMusic + "if player state is not playing then play");
    // The two asks come 2.0 s and 4.5 s after the launch finishes at 1.5 s.
    EXPECT_DOUBLE_EQ(statements[0].time, 1.5 + 2.0);
    EXPECT_DOUBLE_EQ(statements[1].time, 1.5 + 4.5);
    // The second ask finds it playing and leaves it so.
    EXPECT_EQ(rig.players.status(kMusic).state, State::playing);
    EXPECT_TRUE(rig.logLines().empty());
}

// When the player is already running, nothing is opened and only one ask is sent.
TEST(Players, LaunchAndPlayOfARunningPlayerAsksOnce) {
    MediaKeyRig rig;
    rig.launch(kSpotify);
    Players::launchAndPlay(ScriptablePlayer::spotify);
    rig.clock.advance(10);
    EXPECT_EQ(rig.statements(),
              std::vector<std::string>{kTellSpotify + "if player state is not playing then play"});
    EXPECT_TRUE(rig.world.workspace.opens().empty());
}

TEST(Players, LaunchAndPlayFailures) {
    {
        SCOPED_TRACE("not installed");
        MediaKeyRig rig;
        // With the app uninstalled, launchAndPlay logs that it is not installed and opens nothing.
        // isInstalled answers per bundle id.
        rig.world.workspace.uninstall(kSpotify);
        Players::launchAndPlay(ScriptablePlayer::spotify);
        rig.clock.advance(10);
        EXPECT_EQ(rig.logLines(), std::vector<std::string>{"com.spotify.client is not installed"});
        EXPECT_TRUE(rig.world.workspace.opens().empty());
        EXPECT_FALSE(Players::isInstalled(kSpotify));
        EXPECT_TRUE(Players::isInstalled(kMusic));
    }
    {
        SCOPED_TRACE("cannot open");
        MediaKeyRig rig;
        // scriptOpen makes the open fail after 2.0 s with this message, which is logged after
        // "could not open <bundle id>: ". No ask follows.
        rig.world.workspace.scriptOpen(kSpotify, 2.0, "The application \u201cSpotify\u201d is damaged.");
        Players::launchAndPlay(ScriptablePlayer::spotify);
        rig.clock.advance(10);
        EXPECT_EQ(rig.logLines(),
                  std::vector<std::string>{
                      "could not open com.spotify.client: The application \u201cSpotify\u201d is damaged."});
        EXPECT_TRUE(rig.statements().empty());
    }
    {
        SCOPED_TRACE("quits before the asks");
        MediaKeyRig rig;
        Players::launchAndPlay(ScriptablePlayer::spotify);
        rig.clock.advance(2);
        // The quit comes before the first ask would run, so the asks find no running player:
        // nothing is sent and the player is not started again.
        rig.world.quitApp(kSpotify);
        rig.clock.advance(10);
        EXPECT_TRUE(rig.statements().empty());
        EXPECT_TRUE(rig.world.workspace.runningApplications(kSpotify).empty());
    }
}

} // namespace
