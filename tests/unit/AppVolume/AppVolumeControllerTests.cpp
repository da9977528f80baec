/*
 * Drives AppVolumeController through AppVolumeRig's simulated apps, audio hardware, settings and
 * clock. Most tests follow the same order: save a setting, call make so the controller starts with
 * it, mark apps as playing, then advance simulated seconds. After that they check the taps per
 * bundle identifier, the level at the speakers, the log, the stored settings and the reported
 * problem. Taps are built on a queue that can be held, so tests can act while a build is in
 * flight. The groups cover choosing a tap, keeping it for a while, builds that overlap, output
 * changes, the recording permission check, failures and the list of apps.
 */
#include "tests/support/AppVolumeRig.h"

#include <gtest/gtest.h>
#include <limits>

using namespace tw;
using namespace tw::test;
using Kind = AppVolumeController::Problem::Kind;
using TapStep = sim::SimAudioHardware::TapStep;

namespace {

// The fixture installs these under the names "Radio" and "Player"; the failure message uses the
// name "Radio".
const std::string kRadio = "com.example.radio";
const std::string kPlayer = "com.example.player";
using Taps = std::map<std::string, std::string>;

// Installs both apps but does not make the controller, so each test can save settings first.
struct Controller : AppVolumeRig, testing::Test {
    Controller() {
        install(kRadio, "Radio");
        install(kPlayer, "Player");
    }
};

// --- Which tap an app gets ---

struct ModeCase {
    std::string name;
    // nullopt means nothing is stored for the radio.
    std::optional<AppVolumeSetting> saved;
    bool plays;
    std::string tap; // "", "mute" or "gain"
    double heard;    // at the speakers; the radio plays at 0.5
};

// Lets gtest print a case by its name instead of its raw contents.
void PrintTo(const ModeCase& c, std::ostream* os) {
    *os << c.name;
}

// Derives from the rig directly, so the installs in Controller's constructor do not run for these
// cases.
class ControllerMode : public AppVolumeRig, public testing::TestWithParam<ModeCase> {};

// The expected level is the radio's 0.5 times the gain, or 0 when the radio is silent or muted.
TEST_P(ControllerMode, FollowsTheSavedSettingAndPlaying) {
    const auto& c = GetParam();
    if (c.saved)
        save(kRadio, c.saved->gain, c.saved->muted);
    make();
    playing(kRadio, c.plays);
    advance(1);
    EXPECT_EQ(taps(), (c.tap.empty() ? Taps{} : Taps{{kRadio, c.tap}}));
    EXPECT_NEAR(speakerLevel(), c.heard, 0.01);
    EXPECT_EQ(controller->problem().kind, Kind::none);
}

// From these cases: a gain up to 0.001 becomes a mute tap, 0.002 is a gain tap heard at 0.5 ×
// 0.002 = 0.001, and 0.999 counts as unity with no tap. A muted app gets its tap even while
// silent, while an unmuted silent app gets none.
INSTANTIATE_TEST_SUITE_P(
    Cases, ControllerMode,
    testing::Values(ModeCase{"NoSettingPlaying", std::nullopt, true, "", 0.5},
                    ModeCase{"NoSettingSilent", std::nullopt, false, "", 0},
                    ModeCase{"HalfPlaying", AppVolumeSetting{0.5f, false}, true, "gain", 0.25},
                    ModeCase{"HalfSilent", AppVolumeSetting{0.5f, false}, false, "", 0},
                    ModeCase{"MutedSilent", AppVolumeSetting{1.0f, true}, false, "mute", 0},
                    ModeCase{"MutedPlaying", AppVolumeSetting{0.5f, true}, true, "mute", 0},
                    ModeCase{"GainZeroIsMuted", AppVolumeSetting{0.0f, false}, true, "mute", 0},
                    ModeCase{"GainAtTheSilentEdgeIsMuted", AppVolumeSetting{0.001f, false}, true, "mute", 0},
                    ModeCase{"GainJustAboveTheSilentEdge", AppVolumeSetting{0.002f, false}, true, "gain",
                             0.001},
                    ModeCase{"AlmostUnityIsLeftAlone", AppVolumeSetting{0.999f, false}, true, "", 0.5},
                    ModeCase{"AlmostUnityMuted", AppVolumeSetting{0.999f, true}, true, "mute", 0}),
    [](const testing::TestParamInfo<ModeCase>& info) { return info.param.name; });

TEST_F(Controller, GainAndMuteAreHeardAtTheOutput) {
    make();
    ProcessID radio = playing(kRadio);
    // At a source level of 0.8, a gain of 0.5 gives 0.4 and a gain of 0.25 gives 0.2.
    world.setLevel(radio, 0.8);
    advance(1);
    EXPECT_NEAR(speakerLevel(), 0.8, 0.01);

    controller->setGain(kRadio, 0.5f);
    advance(1);
    EXPECT_NEAR(speakerLevel(), 0.4, 0.01);
    EXPECT_TRUE(logged("volume tap for com.example.radio"));

    // The live tap changes in place: no new aggregate device.
    controller->setGain(kRadio, 0.25f);
    // A tenth of a second is enough because the live tap changes its gain in place rather than
    // being rebuilt.
    advance(0.1);
    EXPECT_NEAR(speakerLevel(), 0.2, 0.01);
    EXPECT_EQ(aggregatesMade(), 1u);

    controller->toggleMute(kRadio);
    advance(1);
    EXPECT_EQ(speakerLevel(), 0.0);
    EXPECT_EQ(taps(), (Taps{{kRadio, "mute"}}));
    EXPECT_TRUE(logged("muted com.example.radio"));

    controller->toggleMute(kRadio);
    advance(1);
    EXPECT_NEAR(speakerLevel(), 0.2, 0.01);
    // Unmuting restores the earlier gain of 0.25, which is kept in the stored setting while muted.
    EXPECT_EQ(settings.appVolumes().at(kRadio), (AppVolumeSetting{0.25f, false}));

    // Back at full volume the app is left alone again, at once.
    controller->setGain(kRadio, 1.0f);
    // Unity removes the tap and the stored setting within a tenth of a second, and the source is
    // heard at 0.8 again.
    advance(0.1);
    EXPECT_EQ(taps(), Taps{});
    EXPECT_NEAR(speakerLevel(), 0.8, 0.01);
    EXPECT_FALSE(settings.appVolumes().contains(kRadio));
}

// Setting 3.0 clamps to unity, which is not stored. The setting saved after make shows that
// setGain reads the muted flag from the store when it is called. -1 clamps to 0, and NaN leaves
// the stored {0, true}.
TEST_F(Controller, SetGainClampsAndKeepsTheMutedFlag) {
    make();
    controller->setGain(kRadio, 3.0f);
    EXPECT_FALSE(settings.appVolumes().contains(kRadio)); // unity is not stored
    save(kRadio, 0.5f, true);
    controller->setGain(kRadio, -1.0f);
    EXPECT_EQ(settings.appVolumes().at(kRadio), (AppVolumeSetting{0.0f, true}));
    controller->setGain(kRadio, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(settings.appVolumes().at(kRadio), (AppVolumeSetting{0.0f, true}));
}

// --- Keeping a tap that is no longer needed ---

TEST_F(Controller, PausedAppKeepsItsTapFor20Seconds) {
    // After pausing, the tap is still there at 19.5 s and gone by 20.5 s, with no tap objects left
    // behind.
    save(kRadio, 0.5f);
    make();
    ProcessID radio = playing(kRadio);
    advance(1);
    ASSERT_EQ(taps(), (Taps{{kRadio, "gain"}}));

    world.setPlaying(radio, false);
    advance(19.5);
    EXPECT_EQ(taps(), (Taps{{kRadio, "gain"}}));
    EXPECT_FALSE(logged("removed tap for com.example.radio"));
    advance(1);
    EXPECT_EQ(taps(), Taps{});
    EXPECT_TRUE(logged("removed tap for com.example.radio"));
    EXPECT_FALSE(audio.hasLiveTapObjects());
}

// Playing again at 15 s cancels the removal: after 30 more seconds the same aggregate is live and
// the radio is heard at 0.25.
TEST_F(Controller, AppPlayingAgainWithin20SecondsKeepsItsTap) {
    save(kRadio, 0.5f);
    make();
    ProcessID radio = playing(kRadio);
    advance(1);
    world.setPlaying(radio, false);
    advance(15);
    world.setPlaying(radio, true);
    advance(30);
    EXPECT_EQ(taps(), (Taps{{kRadio, "gain"}}));
    EXPECT_EQ(aggregatesMade(), 1u);
    EXPECT_FALSE(logged("removed tap for com.example.radio"));
    EXPECT_NEAR(speakerLevel(), 0.25, 0.01);
}

// A mute tap on an app that is not playing outlives the app's exit by the same 20 s: kept at 19,
// gone at 21.
TEST_F(Controller, QuittingAppLosesItsTapAfterTheDelay) {
    save(kRadio, 1.0f, true);
    make();
    playing(kRadio, false);
    advance(1);
    ASSERT_EQ(taps(), (Taps{{kRadio, "mute"}}));
    world.quitApp(kRadio);
    advance(19);
    EXPECT_EQ(taps(), (Taps{{kRadio, "mute"}}));
    advance(2);
    EXPECT_EQ(taps(), Taps{});
}

// --- Builds in flight ---

TEST_F(Controller, SameBuildIsNotStartedTwiceAndAnOvertakenOneIsDropped) {
    save(kRadio, 0.5f);
    make();
    // Hold keeps queued builds pending, so the test can call the controller while the first build
    // is in flight.
    tapQueue().setMode(sim::SimQueue::Mode::hold);
    playing(kRadio);
    advance(0.1);
    ASSERT_EQ(tapQueue().pending(), 1u);

    controller->setGain(kRadio, 0.6f); // same mode, processes and output
    // An identical build is not queued again; the pending gain build will apply the new 0.6.
    EXPECT_EQ(tapQueue().pending(), 1u);
    controller->toggleMute(kRadio); // a different build overtakes it
    EXPECT_EQ(tapQueue().pending(), 2u);

    tapQueue().setMode(sim::SimQueue::Mode::run);
    advance(1);
    // Only the later mute build goes live: the gain build's tap and aggregate are discarded, and
    // its success is never logged.
    EXPECT_EQ(taps(), (Taps{{kRadio, "mute"}}));
    EXPECT_FALSE(logged("volume tap for com.example.radio"));
    EXPECT_TRUE(audio.liveAggregates().empty()) << "the overtaken gain tap was kept";
    EXPECT_EQ(audio.liveTaps().size(), 1u);
    EXPECT_EQ(speakerLevel(), 0.0);
}

// The scripted aggregate failure hits the gain build, the only one that needs an aggregate, and
// since the mute build overtook it no problem is reported.
TEST_F(Controller, OvertakenFailureLeavesNoProblem) {
    save(kRadio, 0.5f);
    make();
    audio.scriptTapStep(TapStep::createAggregate, {{AudioStatus::illegalOperation}});
    tapQueue().setMode(sim::SimQueue::Mode::hold);
    playing(kRadio);
    advance(0.1);
    controller->toggleMute(kRadio);
    tapQueue().setMode(sim::SimQueue::Mode::run);
    advance(1);
    EXPECT_EQ(controller->problem().kind, Kind::none);
    EXPECT_EQ(taps(), (Taps{{kRadio, "mute"}}));
}

// Setting 0.3 during the build queues nothing new, yet the level of 0.5 × 0.3 = 0.15 shows the
// gain is applied once the tap is live.
TEST_F(Controller, SliderMovedDuringTheBuildIsHonouredWhenItGoesLive) {
    save(kRadio, 0.5f);
    make();
    tapQueue().setMode(sim::SimQueue::Mode::hold);
    playing(kRadio);
    advance(0.1);
    controller->setGain(kRadio, 0.3f);
    tapQueue().setMode(sim::SimQueue::Mode::run);
    advance(1);
    EXPECT_NEAR(speakerLevel(), 0.15, 0.01);
}

// --- The output device ---

TEST_F(Controller, OutputChangeRebuildsGainTapsAndLeavesMuteTaps) {
    save(kRadio, 0.5f);
    save(kPlayer, 1.0f, true);
    make();
    playing(kRadio);
    playing(kPlayer);
    advance(1);
    // Collects the IDs of the mute taps so the test can see whether the output change recreated
    // them.
    auto muteTapIDs = [&] {
        std::vector<AudioObjectID> ids;
        for (const auto& tap : audio.liveTaps())
            if (tap.description.muteBehavior == TapMuteBehavior::muted)
                ids.push_back(tap.id);
        return ids;
    };
    const auto muteTaps = muteTapIDs();
    ASSERT_EQ(muteTaps.size(), 1u);

    // Moving to headphones rebuilds the gain tap onto the headphones' output, heard there at 0.25,
    // while the mute tap keeps its ID and the speakers go silent.
    AudioObjectID headphones = addHeadphones();
    audio.setDefaultOutput(headphones);
    advance(1);
    EXPECT_EQ(taps(), (Taps{{kPlayer, "mute"}, {kRadio, "gain"}}));
    EXPECT_EQ(muteTapIDs(), muteTaps);
    auto aggregates = audio.liveAggregates();
    ASSERT_EQ(aggregates.size(), 1u);
    EXPECT_EQ(aggregates[0].mainUID, "aa-bb-cc-dd-ee-01:output");
    EXPECT_NEAR(level(headphones), 0.25, 0.01);
    EXPECT_EQ(speakerLevel(), 0.0);
}

TEST_F(Controller, GainTapBuiltWhileTheHeadphonesLeaveFollowsTheNewOutput) {
    // The headphones are the output before the controller exists, so the first gain tap is built
    // for them.
    AudioObjectID headphones = addHeadphones();
    audio.setDefaultOutput(headphones);
    advance(0.1);
    save(kRadio, 0.5f);
    make();
    playing(kRadio);
    // The monitor sees the app 0.05 s later; its gain tap takes a quarter of a second to build.
    advance(0.1);
    // Empty taps here confirm that the build is still in flight when the headphones are removed.
    ASSERT_TRUE(taps().empty());
    audio.removeDevice(headphones); // the output falls back to the speakers
    advance(1);

    EXPECT_EQ(taps(), (Taps{{kRadio, "gain"}}));
    auto aggregates = audio.liveAggregates();
    ASSERT_EQ(aggregates.size(), 1u);
    EXPECT_EQ(aggregates[0].mainUID, "BuiltInSpeakerDevice");
    EXPECT_NEAR(speakerLevel(), 0.25, 0.01) << "the app stayed silenced on the headphones that are gone";
}

// --- The recording permission ---

TEST_F(Controller, SilentGainTapMeansTheRecordingPermissionIsMissing) {
    // Without permission the gain tap silences the radio and hears only zeros. After 3.5 more
    // seconds the controller removes the tap and reports needsPermission, and the radio is heard
    // at 0.5 again.
    audio.setRecordingPermission(false);
    save(kRadio, 0.5f);
    make();
    playing(kRadio);
    advance(1);
    EXPECT_EQ(taps(), (Taps{{kRadio, "gain"}}));
    EXPECT_EQ(speakerLevel(), 0.0); // silenced, and the tap hears zeros

    advance(3.5);
    EXPECT_EQ(taps(), Taps{});
    EXPECT_EQ(controller->problem().kind, Kind::needsPermission);
    EXPECT_TRUE(
        logged("tap for com.example.radio delivered only silence; assuming audio recording permission "
               "is missing"));
    EXPECT_NEAR(speakerLevel(), 0.5, 0.01);
    EXPECT_FALSE(prefs.store.boolean("audioCaptureVerified"));
    EXPECT_FALSE(audio.hasLiveTapObjects());

    // Not tried again until something changes; retry does.
    advance(30);
    // No new tap after 30 s of no change.
    EXPECT_EQ(taps(), Taps{});
    // Retry clears the problem at once; the tap comes back after the next second.
    controller->retry();
    EXPECT_EQ(controller->problem().kind, Kind::none);
    advance(1);
    EXPECT_EQ(taps(), (Taps{{kRadio, "gain"}}));
}

// Once 5 s of real signal set the stored flag, a later tap under a revoked permission is not
// tested: the pause of 25 s removes the tap, playing again rebuilds it, and no problem appears.
TEST_F(Controller, HeardSignalVerifiesCaptureOnceForGood) {
    save(kRadio, 0.5f);
    make();
    ProcessID radio = playing(kRadio);
    advance(5);
    EXPECT_TRUE(prefs.store.boolean("audioCaptureVerified"));

    // Later taps are not tested any more.
    audio.setRecordingPermission(false);
    world.setPlaying(radio, false);
    advance(25);
    world.setPlaying(radio, true);
    advance(10);
    EXPECT_EQ(taps(), (Taps{{kRadio, "gain"}}));
    EXPECT_EQ(controller->problem().kind, Kind::none);
}

// The paused radio and the muted player both give silence, so neither counts against the
// permission and both taps stay.
TEST_F(Controller, SilenceIsNoProofWhenTheAppStoppedPlayingOrIsMuted) {
    audio.setRecordingPermission(false);
    save(kRadio, 0.5f);
    save(kPlayer, 1.0f, true);
    make();
    ProcessID radio = playing(kRadio);
    playing(kPlayer);
    advance(1);
    world.setPlaying(radio, false);
    advance(5);
    EXPECT_EQ(controller->problem().kind, Kind::none);
    EXPECT_EQ(taps(), (Taps{{kPlayer, "mute"}, {kRadio, "gain"}}));
}

// --- Failures ---

TEST_F(Controller, FailedBuildIsReportedUntilRetried) {
    save(kRadio, 0.5f);
    make();
    // Aggregate creation fails once. The problem names the app by display name, and the log
    // carries the status as a number.
    audio.scriptTapStep(TapStep::createAggregate, {{AudioStatus::illegalOperation}});
    playing(kRadio);
    advance(1);
    EXPECT_EQ(controller->problem(),
              AppVolumeController::Problem::failed("Could not change the volume of Radio."));
    EXPECT_TRUE(logged("tap for com.example.radio failed: aggregate(1852797029)"));
    EXPECT_EQ(taps(), Taps{});
    EXPECT_NEAR(speakerLevel(), 0.5, 0.01);

    // Not tried again on its own, not even when the output changes.
    audio.setDefaultOutput(addHeadphones());
    advance(5);
    EXPECT_EQ(taps(), Taps{});

    // retry raises the rig's changes count, so the rest of the app is told the problem has
    // cleared.
    int before = changes;
    controller->retry();
    EXPECT_EQ(controller->problem().kind, Kind::none);
    EXPECT_GT(changes, before);
    advance(1);
    EXPECT_EQ(taps(), (Taps{{kRadio, "gain"}}));
}

// The player's build succeeds and clears the failed problem, while the radio is not tried again.
TEST_F(Controller, ALaterSuccessfulBuildClearsTheProblemWithoutARetry) {
    save(kRadio, 0.5f);
    save(kPlayer, 0.5f);
    make();
    audio.scriptTapStep(TapStep::createAggregate, {{AudioStatus::illegalOperation}});
    playing(kRadio);
    advance(1);
    ASSERT_EQ(controller->problem().kind, Kind::failed);

    playing(kPlayer);
    advance(1);
    EXPECT_EQ(taps(), (Taps{{kPlayer, "gain"}}));
    EXPECT_EQ(controller->problem().kind, Kind::none);
}

TEST_F(Controller, NoOutputDeviceFailsTheGainTap) {
    // An output of 0 means no default device, so the gain tap fails at the aggregate step and
    // leaves no taps.
    audio.setDefaultOutput(0);
    save(kRadio, 0.5f);
    make();
    playing(kRadio);
    advance(1);
    EXPECT_TRUE(logged("tap for com.example.radio failed: aggregate(560227702)"));
    EXPECT_EQ(controller->problem().kind, Kind::failed);
    EXPECT_TRUE(audio.liveTaps().empty());
}

// --- The list of apps ---

TEST_F(Controller, AppsWithoutSettingAreListedFor900SecondsAfterPlaying) {
    // An app with no setting stays listed for 900 s after it stops. The list is only recomputed
    // when the processes change, so at 910 s the radio drops only once the player starts.
    make();
    ProcessID radio = playing(kRadio);
    advance(1);
    EXPECT_EQ(controller->apps(), std::vector<std::string>{kRadio});
    world.setPlaying(radio, false);
    advance(890);
    EXPECT_EQ(controller->apps(), std::vector<std::string>{kRadio});
    advance(20);
    playing(kPlayer); // the list is looked at again when the processes change
    advance(1);
    EXPECT_EQ(controller->apps(), std::vector<std::string>{kPlayer});

    // Quitting the last listed app empties the list.
    world.quitApp(kPlayer);
    advance(1);
    EXPECT_TRUE(controller->apps().empty());
}

// After 1000 s silent the muted radio is still listed because it keeps an audio process, while the
// silent player with no setting is not.
TEST_F(Controller, MutedAppStaysListedWhileItHasAnAudioProcess) {
    save(kRadio, 1.0f, true);
    make();
    playing(kRadio, false);
    advance(1000);
    playing(kPlayer, false);
    advance(1);
    EXPECT_EQ(controller->apps(), std::vector<std::string>{kRadio});
    EXPECT_EQ(taps(), (Taps{{kRadio, "mute"}}));
}

// Alpha, beta, zeta: case is ignored, so "Alpha" sorts before "beta".
TEST_F(Controller, AppsAreSortedByDisplayNameIgnoringCase) {
    install("com.a.zeta", "zeta");
    install("com.b.alpha", "Alpha");
    install("com.c.beta", "beta");
    make();
    playing("com.a.zeta");
    playing("com.b.alpha");
    playing("com.c.beta");
    advance(1);
    EXPECT_EQ(controller->apps(), (std::vector<std::string>{"com.b.alpha", "com.c.beta", "com.a.zeta"}));
}

// Words, not bytes: accents sort with their letter, and the user's language decides.
TEST_F(Controller, AppsAreSortedAsTheUsersLanguageOrdersWords) {
    install("com.a.zoom", "Zoom");
    install("com.b.equipe", "\u00c9quipe");
    install("com.c.oland", "\u00d6land");
    install("com.d.ear", "ear");
    make();
    for (const char* id : {"com.a.zoom", "com.b.equipe", "com.c.oland", "com.d.ear"})
        playing(id);
    advance(1);
    EXPECT_EQ(controller->apps(),
              (std::vector<std::string>{"com.d.ear", "com.b.equipe", "com.c.oland", "com.a.zoom"}));

    world.unicodeText.setLocale("sv_SE"); // Ö comes after Z in Swedish
    // Adding a process triggers the recompute that applies the new locale. The uninstalled
    // "com.e.other" falls back to its identifier as its name and sorts between Équipe and Zoom.
    playing("com.e.other");
    advance(1);
    EXPECT_EQ(controller->apps(), (std::vector<std::string>{"com.d.ear", "com.b.equipe", "com.e.other",
                                                            "com.a.zoom", "com.c.oland"}));
}

// An Apple app, the agent's own bundle and a bare process are all left out, even with muted
// settings saved: they get no entries, no list items and no taps.
TEST_F(Controller, SystemAppsTheAgentAndDaemonsGetNoEntry) {
    for (const auto& id : {"com.apple.finder", "com.marbleford.tonwell"})
        save(id, 0.5f, true);
    save("com.example.daemon", 0.5f, true);
    make();
    playing("com.apple.finder");
    playing("com.marbleford.tonwell");
    audio.addProcess({9000, "com.example.daemon", false, true});
    advance(1);
    EXPECT_TRUE(controller->entries().empty());
    EXPECT_TRUE(controller->apps().empty());
    EXPECT_EQ(taps(), Taps{});
}

// The helper plays while the app holds the audio client. Both processes land in the radio's entry,
// and the gain tap covers exactly those processes.
TEST_F(Controller, HelpersPlayForTheirApp) {
    save(kRadio, 0.5f);
    make();
    ProcessID radio = world.launchApp(kRadio);
    ProcessID helper = world.startHelper(radio, "com.example.radio.renderer");
    world.audioClient(radio);
    world.setPlaying(helper, true);
    advance(1);
    ASSERT_TRUE(controller->entries().contains(kRadio));
    const auto& entry = controller->entries().at(kRadio);
    EXPECT_EQ(entry.processes.size(), 2u);
    EXPECT_TRUE(entry.playing);
    EXPECT_EQ(taps(), (Taps{{kRadio, "gain"}}));
    EXPECT_EQ(audio.liveTaps().at(0).description.processes, entry.processes);
}

// The order of the name sources: a running app's name, then the installed file name with every
// ".app" removed, then the identifier itself.
TEST(AppVolumeDisplayName, RunningNameThenInstalledFileNameThenIdentifier) {
    sim::World world;
    world.workspace.install({"com.example.fern", "Fern", "/Applications/Fern Radio.app", std::nullopt});
    world.workspace.install({"com.example.odd", "Odd", "/Applications/My.app Thing.app", std::nullopt});
    EXPECT_EQ(AppVolumeController::displayName(world.workspace, "com.example.fern"), "Fern Radio");
    EXPECT_EQ(AppVolumeController::displayName(world.workspace, "com.example.odd"), "My Thing");
    EXPECT_EQ(AppVolumeController::displayName(world.workspace, "com.example.none"), "com.example.none");
    world.launchApp("com.example.fern");
    EXPECT_EQ(AppVolumeController::displayName(world.workspace, "com.example.fern"), "Fern");
}

} // namespace
