/*
 * Exercises ProcessTap against the simulated audio hardware. A mute tap is a lone tap object that
 * silences the app. A gain tap adds an aggregate device over the output and an IO procedure on a
 * queue of its own, which plays the tapped sound back at the box's gain. The fixture makes and
 * stops taps on the tonwell.taps queue and moves the virtual clock so those blocks and the render
 * cycles run. Stopping or releasing takes the objects down newest first, and each failure case
 * checks the reported step and that every earlier step was undone.
 */
#include "Core/AppVolume/ProcessTap.h"
#include "Platform/Sim/World.h"

#include <gtest/gtest.h>

using namespace tw;
using sim::SimAudioHardware;
using Kind = SimAudioHardware::Call::Kind;
using Mode = ProcessTap::Mode;
using Failure = ProcessTap::Failure;
using Step = ProcessTap::Failure::Step;

namespace {

const std::string kRadio = "com.example.radio";
const std::string kSpeakers = "BuiltInSpeakerDevice";

// A speaker as the default output and a radio app playing a tone of level 0.5 through it.
struct ProcessTapTest : testing::Test {
    sim::World world;
    sim::VirtualClock& clock = world.clock();
    SimAudioHardware& audio = world.audio;
    AudioObjectID speakers =
        audio.addDevice({kSpeakers, "MacBook Pro Speakers", AudioTransport::builtIn, 0, 1});
    ProcessID radio = world.launchApp(kRadio);
    AudioObjectID client = world.audioClient(radio);

    // The radio starts playing at level 0.5 on the default output, and runDue runs what is already
    // due before a test begins.
    ProcessTapTest() {
        audio.setDefaultOutput(speakers);
        world.setPlaying(radio, true);
        clock.runDue();
    }

    // Made on the tap queue, as the volume controller does; the calls take their time there.
    ProcessTap::Result make(Mode mode, float gain = 1.0f, std::optional<std::string> output = kSpeakers) {
        // Filled by the queued block; the one-second advance that follows gives the queue time to
        // run it before it is read.
        std::optional<ProcessTap::Result> result;
        clock.queue("tonwell.taps")->async([&] {
            result = ProcessTap::make(audio, world.dispatch, kRadio, {client}, mode, gain, output);
        });
        clock.advance(1);
        return std::move(*result);
    }
    // When make gives no tap, this returns null and records a test failure with the failure's
    // description, so callers ASSERT on the pointer.
    std::shared_ptr<ProcessTap> running(Mode mode, float gain = 1.0f) {
        auto result = make(mode, gain);
        auto* tap = std::get_if<std::shared_ptr<ProcessTap>>(&result);
        if (!tap) {
            ADD_FAILURE() << "failed: " << std::get<Failure>(result).description();
            return nullptr;
        }
        return *tap;
    }
    void stopOnTapQueue(const std::shared_ptr<ProcessTap>& tap) {
        // The lambda holds a copy of the shared pointer, which keeps the tap alive until the
        // queued stop has run.
        clock.queue("tonwell.taps")->async([tap] { tap->stop(); });
        clock.advance(1);
    }
    std::vector<Kind> callKinds() const {
        // Keeps only calls whose kind sorts at or after createTap, so the list holds just the tap
        // calls whose order the tests check.
        std::vector<Kind> out;
        for (const auto& c : audio.calls())
            if (c.kind >= Kind::createTap)
                out.push_back(c.kind);
        return out;
    }
};

// 8-4-4-4-12 upper-case hexadecimal digits, version 4.
bool isUpperUUID(const std::string& text) {
    // Position 14 holds the version digit. Dashes must sit at 8, 13, 18 and 23, and every other
    // character must be 0-9 or A-F, so a lower-case UUID is rejected.
    if (text.size() != 36 || text[14] != '4')
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        const char c = text[i];
        if (dash ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')))
            return false;
    }
    return true;
}

TEST_F(ProcessTapTest, MuteTapSilencesTheAppForAsLongAsItExists) {
    EXPECT_DOUBLE_EQ(audio.outputLevel(speakers), 0.5);
    auto tap = running(Mode::mute);
    ASSERT_TRUE(tap);

    auto live = audio.liveTaps();
    ASSERT_EQ(live.size(), 1u);
    const auto& d = live[0].description;
    EXPECT_EQ(live[0].id, tap->tapID());
    EXPECT_EQ(d.processes, std::vector<AudioObjectID>{client});
    EXPECT_FALSE(d.exclusive);
    EXPECT_TRUE(d.mixdown);
    EXPECT_FALSE(d.mono);
    EXPECT_TRUE(d.isPrivate);
    EXPECT_EQ(d.muteBehavior, TapMuteBehavior::muted);
    EXPECT_EQ(d.name, "Tonwell com.example.radio");
    EXPECT_TRUE(isUpperUUID(d.uuid)) << d.uuid;
    // A mute tap needs no aggregate device, so its aggregate ID stays 0 and none is live; the tap
    // alone brings the level to 0.
    EXPECT_EQ(tap->aggregateID(), 0u);
    EXPECT_TRUE(audio.liveAggregates().empty());
    EXPECT_EQ(audio.outputLevel(speakers), 0.0);

    stopOnTapQueue(tap);
    EXPECT_FALSE(audio.hasLiveTapObjects());
    // With the tap gone, the app plays at its own 0.5 again.
    EXPECT_DOUBLE_EQ(audio.outputLevel(speakers), 0.5);
}

TEST_F(ProcessTapTest, GainTapPlaysTheTappedSoundAtItsGainOnItsOwnQueue) {
    auto tap = running(Mode::gain, 0.5f);
    ASSERT_TRUE(tap);
    // The app's 0.5 scaled by gain 0.5 gives about 0.25; the app's direct sound is not added on
    // top.
    EXPECT_NEAR(audio.outputLevel(speakers), 0.25, 0.01);
    EXPECT_TRUE(tap->box().sawSignal());

    auto taps = audio.liveTaps();
    ASSERT_EQ(taps.size(), 1u);
    EXPECT_EQ(taps[0].description.muteBehavior, TapMuteBehavior::mutedWhenTapped);
    auto aggregates = audio.liveAggregates();
    ASSERT_EQ(aggregates.size(), 1u);
    const auto& a = aggregates[0];
    EXPECT_EQ(a.id, tap->aggregateID());
    EXPECT_EQ(a.name, "Tonwell com.example.radio");
    // The aggregate's UID is "tonwell.", then the bundle ID, a dot and a fresh upper-case UUID,
    // checked here in two parts.
    ASSERT_TRUE(a.uid.starts_with("tonwell.com.example.radio.")) << a.uid;
    EXPECT_TRUE(isUpperUUID(a.uid.substr(std::string("tonwell.com.example.radio.").size()))) << a.uid;
    EXPECT_EQ(a.mainUID, kSpeakers);
    EXPECT_EQ(a.subDeviceUIDs, std::vector<std::string>{kSpeakers});
    EXPECT_EQ(a.tapUUIDs, std::vector<std::string>{taps[0].description.uuid});
    EXPECT_TRUE(a.isPrivate);
    auto procs = audio.liveIOProcs();
    ASSERT_EQ(procs.size(), 1u);
    EXPECT_EQ(procs[0].id, tap->ioProc());
    EXPECT_TRUE(procs[0].running);
    EXPECT_EQ(procs[0].queueLabel, "tonwell.tap");
    // make advanced the clock by a second, so well over 50 IO cycles have already run.
    EXPECT_GT(procs[0].cycles, 50u);

    // The gain changes in place, from the next cycle.
    tap->box().setGain(1.0f);
    clock.advance(0.1);
    // Gain 1 lets the full 0.5 through within a tenth of a second.
    EXPECT_NEAR(audio.outputLevel(speakers), 0.5, 0.01);

    // Each tap has a queue of its own.
    auto second = running(Mode::gain);
    ASSERT_TRUE(second);
    EXPECT_NE(second->ioQueue(), tap->ioQueue());
    EXPECT_EQ(second->ioQueue()->label(), "tonwell.tap");
    stopOnTapQueue(second);
    stopOnTapQueue(tap);
    EXPECT_FALSE(audio.hasLiveTapObjects());
}

TEST_F(ProcessTapTest, GainTapOnAVanishedOutputSilencesTheAppEverywhere) {
    AudioObjectID headphones =
        audio.addDevice({"aa-bb:output", "Pebble Buds", AudioTransport::bluetooth, 0, 1});
    auto tap = running(Mode::gain);
    ASSERT_TRUE(tap);
    audio.removeDevice(speakers);
    audio.setDefaultOutput(headphones);
    // The speakers the aggregate was built over are now gone, and the app stays muted by the tap.
    clock.advance(1);
    // The aggregate device goes on running on its own clock; its sound goes nowhere.
    EXPECT_EQ(audio.outputLevel(headphones), 0.0);
    auto cycles = audio.liveIOProcs().at(0).cycles;
    clock.advance(1);
    // The procedure keeps cycling for another second even though its output device was removed.
    EXPECT_GT(audio.liveIOProcs().at(0).cycles, cycles);
    stopOnTapQueue(tap);
    // Stopping the tap unmutes the app, which is now heard on the headphones at 0.5.
    EXPECT_DOUBLE_EQ(audio.outputLevel(headphones), 0.5);
}

TEST_F(ProcessTapTest, StopTakesDownProcedureAggregateAndTapInThatOrderOnce) {
    auto tap = running(Mode::gain);
    ASSERT_TRUE(tap);
    // Cleared so that callKinds holds only what stop does.
    audio.clearCalls();
    stopOnTapQueue(tap);
    EXPECT_EQ(callKinds(),
              (std::vector<Kind>{Kind::stop, Kind::destroyIOProc, Kind::destroyAggregate, Kind::destroyTap}));
    // Stop zeroes both IDs and clears the procedure.
    EXPECT_EQ(tap->tapID(), 0u);
    EXPECT_EQ(tap->aggregateID(), 0u);
    EXPECT_FALSE(tap->ioProc());

    // With everything already taken down, the second stop must add nothing to the four calls
    // recorded.
    stopOnTapQueue(tap);
    EXPECT_TRUE(callKinds().size() == 4u) << "the second stop called the audio system again";
    EXPECT_DOUBLE_EQ(audio.outputLevel(speakers), 0.5);
}

TEST_F(ProcessTapTest, ReleasingATapStopsIt) {
    auto tap = running(Mode::gain);
    ASSERT_TRUE(tap);
    // Moving the only reference into the block and resetting it there ends the tap on its own
    // queue without any explicit stop.
    clock.queue("tonwell.taps")->async([released = std::move(tap)]() mutable { released.reset(); });
    clock.advance(1);
    EXPECT_FALSE(audio.hasLiveTapObjects());
}

TEST_F(ProcessTapTest, UnreadableTapFormatCountsAsStereo) {
    // The tap's format cannot be read; the 0.25 level below shows playback still works at the set
    // gain.
    audio.failRead(0, AudioSelector::tapFormat);
    auto tap = running(Mode::gain, 0.5f);
    ASSERT_TRUE(tap);
    EXPECT_NEAR(audio.outputLevel(speakers), 0.25, 0.01);
    stopOnTapQueue(tap);
}

// --- Failures ---

struct FailureCase {
    std::string name;
    std::function<void(ProcessTapTest&)> arrange;
    Failure expected;
    std::vector<Kind> calls; // every tap call made, in order
};

void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.name;
}

constexpr OSStatus kNope = AudioStatus::illegalOperation;

class ProcessTapFailure : public ProcessTapTest, public testing::WithParamInterface<FailureCase> {};

TEST_P(ProcessTapFailure, ReportsTheStepAndLeavesNothingBehind) {
    const auto& c = GetParam();
    c.arrange(*this);
    // Only the NoOutputDevice case passes no output device, which the aggregate step rejects with
    // badDevice.
    auto result =
        make(Mode::gain, 1.0f, c.name == "NoOutputDevice" ? std::nullopt : std::optional(kSpeakers));
    ASSERT_TRUE(std::holds_alternative<Failure>(result));
    EXPECT_EQ(std::get<Failure>(result), c.expected) << std::get<Failure>(result).description();
    EXPECT_EQ(callKinds(), c.calls);
    EXPECT_FALSE(audio.hasLiveTapObjects());
    // The level is checked only while the tapped process exists, because TappedProcessIsGone
    // removes it.
    if (audio.process(client)) {
        EXPECT_DOUBLE_EQ(audio.outputLevel(speakers), 0.5) << "the app stayed silenced";
    }
}

using TapStep = SimAudioHardware::TapStep;

// Each calls list shows the undo order: every object made before the failing step is destroyed,
// newest first. A failed start is still followed by stop before the procedure, aggregate and tap
// go.
INSTANTIATE_TEST_SUITE_P(
    Steps, ProcessTapFailure,
    testing::Values(
        FailureCase{"Tap",
                    [](auto& t) { t.audio.scriptTapStep(TapStep::createTap, {{kNope}}); },
                    Failure{Step::tap, kNope},
                    {Kind::createTap}},
        FailureCase{
            "TappedProcessIsGone",
            [](auto& t) { t.clock.queue("tonwell.taps")->async([&t] { t.audio.removeProcess(t.client); }); },
            Failure{Step::tap, AudioStatus::badObject},
            {Kind::createTap}},
        FailureCase{"NoOutputDevice",
                    [](auto&) {},
                    Failure{Step::aggregate, AudioStatus::badDevice},
                    {Kind::createTap, Kind::destroyTap}},
        FailureCase{"Aggregate",
                    [](auto& t) { t.audio.scriptTapStep(TapStep::createAggregate, {{kNope}}); },
                    Failure{Step::aggregate, kNope},
                    {Kind::createTap, Kind::createAggregate, Kind::destroyTap}},
        FailureCase{"IOProcedure",
                    [](auto& t) { t.audio.scriptTapStep(TapStep::createIOProc, {{kNope}}); },
                    Failure{Step::io, kNope},
                    {Kind::createTap, Kind::createAggregate, Kind::createIOProc, Kind::destroyAggregate,
                     Kind::destroyTap}},
        FailureCase{"IOProcedureWithoutID",
                    [](auto& t) {
                        // The scripted reply carries status 0, yet the expected result is a
                        // failure at the io step with that 0.
                        t.audio.scriptTapStep(TapStep::createIOProc, {{0, -1, true}});
                    },
                    Failure{Step::io, 0},
                    {Kind::createTap, Kind::createAggregate, Kind::createIOProc, Kind::destroyAggregate,
                     Kind::destroyTap}},
        FailureCase{"Start",
                    [](auto& t) { t.audio.scriptTapStep(TapStep::start, {{AudioStatus::badDevice}}); },
                    Failure{Step::io, AudioStatus::badDevice},
                    {Kind::createTap, Kind::createAggregate, Kind::createIOProc, Kind::start, Kind::stop,
                     Kind::destroyIOProc, Kind::destroyAggregate, Kind::destroyTap}}),
    [](const testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

TEST(ProcessTapFailureText, IsTheStepAndTheSignedStatus) {
    // The step name comes first, with the status after it in signed decimal, so -50 keeps its
    // sign.
    EXPECT_EQ((Failure{Step::aggregate, AudioStatus::badDevice}).description(), "aggregate(560227702)");
    EXPECT_EQ((Failure{Step::io, 0}).description(), "io(0)");
    EXPECT_EQ((Failure{Step::tap, -50}).description(), "tap(-50)");
}

} // namespace
