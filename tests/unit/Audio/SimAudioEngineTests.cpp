/*
 * Checks the simulated audio engine in a sim World. Playing apps add their levels at whatever
 * device is the default output. Process taps silence sources according to their mute behaviour and
 * exclusivity. An IO procedure on an aggregate device runs on its own dispatch queue only between
 * deviceStart and deviceStop. The fixture adds built-in speakers and a USB headset, and its
 * constructor makes the speakers the default output before each test.
 */
#include "Platform/Sim/World.h"

#include <gtest/gtest.h>

using namespace tw;

namespace {

struct SimAudioEngine : testing::Test {
    sim::World world;
    sim::SimAudioHardware& audio = world.audio;
    AudioObjectID speakers = audio.addDevice({"Speakers", "Speakers", AudioTransport::builtIn, 0, 1});
    AudioObjectID usb = audio.addDevice({"USB", "USB Headset", AudioTransport::usb, 1, 1});

    SimAudioEngine() { audio.setDefaultOutput(speakers); }
};

// 0.8 is the player's 0.3 plus the radio's level, so an app whose level is never set plays at 0.5;
// the radio alone is heard at 0.5 in the next test.
TEST_F(SimAudioEngine, PlayingAppsAreHeardAtTheDefaultOutputAndAddUp) {
    ProcessID radio = world.launchApp("com.example.radio");
    ProcessID player = world.launchApp("com.example.player");
    world.setPlaying(radio, true);
    world.setPlaying(player, true);
    world.setLevel(player, 0.3);
    EXPECT_DOUBLE_EQ(audio.outputLevel(speakers), 0.8);
    EXPECT_EQ(audio.outputLevel(usb), 0.0);

    world.setPlaying(radio, false);
    EXPECT_DOUBLE_EQ(audio.outputLevel(speakers), 0.3);
    // Moving the default output moves all the sound with it, leaving the speakers silent.
    audio.setDefaultOutput(usb);
    EXPECT_EQ(audio.outputLevel(speakers), 0.0);
    EXPECT_DOUBLE_EQ(audio.outputLevel(usb), 0.3);
}

TEST_F(SimAudioEngine, TapSilencesOnlyWhatItsMuteBehaviourSays) {
    ProcessID radio = world.launchApp("com.example.radio");
    world.setPlaying(radio, true);
    auto description = TapDescription::stereoMixdown({world.audioClient(radio)});
    // A fixed UUID, so creating the same description a second time is refused as a duplicate.
    description.uuid = "8C4A4A60-2B1B-4E53-9C55-3F9C1C7F1A10";
    description.muteBehavior = TapMuteBehavior::mutedWhenTapped;
    AudioObjectID tap = 0;
    ASSERT_EQ(audio.createProcessTap(description, tap), AudioStatus::ok);
    // With mutedWhenTapped, the radio is still heard at 0.5 while no IO reads the tap.
    EXPECT_DOUBLE_EQ(audio.outputLevel(speakers), 0.5) << "nobody reads the tap";

    // The same description again is refused; an exclusive tap of nothing silences everyone.
    EXPECT_EQ(audio.createProcessTap(description, tap), AudioStatus::illegalOperation);
    // An exclusive tap of an empty process list covers every process, and muted silences them at
    // once.
    auto everyone = TapDescription::stereoMixdown({});
    everyone.exclusive = true;
    everyone.uuid = "0F5E3C1A-9B9B-4B8C-8C2B-4A1F2E3D4C5B";
    everyone.muteBehavior = TapMuteBehavior::muted;
    AudioObjectID all = 0;
    ASSERT_EQ(audio.createProcessTap(everyone, all), AudioStatus::ok);
    EXPECT_EQ(audio.outputLevel(speakers), 0.0);

    EXPECT_EQ(audio.destroyProcessTap(all), AudioStatus::ok);
    // The second destroy finds no object, and the first one already brought the radio back to 0.5.
    EXPECT_EQ(audio.destroyProcessTap(all), AudioStatus::badObject);
    EXPECT_DOUBLE_EQ(audio.outputLevel(speakers), 0.5);
    audio.destroyProcessTap(tap);
    // Once both taps are destroyed, no tap objects are left alive.
    EXPECT_FALSE(audio.hasLiveTapObjects());
}

TEST_F(SimAudioEngine, IOProcedureRunsOnItsQueueAndStopsForGood) {
    AudioObjectID device = 0;
    // The aggregate's main sub-device is the USB headset, so its input is the headset's
    // one-channel microphone.
    PlistDictionary description{{AggregateKey::uid, "agg"}, {AggregateKey::mainSubDevice, "USB"}};
    ASSERT_EQ(audio.createAggregateDevice(description, device), AudioStatus::ok);
    auto queue = world.dispatch.newQueue("tonwell.tap");
    int calls = 0;
    std::vector<std::uint32_t> inputWidths, outputWidths;
    AudioDeviceIOProcID proc = 0;
    ASSERT_EQ(audio.createIOProcIDWithBlock(
                  device, queue,
                  [&](const AudioBufferList* in, AudioBufferList* out) {
                      ++calls;
                      // Each cycle must run on the queue the procedure was created with.
                      EXPECT_EQ(world.clock().currentQueue(), "tonwell.tap");
                      inputWidths.clear();
                      outputWidths.clear();
                      for (std::uint32_t i = 0; i < in->numberBuffers; ++i)
                          inputWidths.push_back(in->buffers[i].numberChannels);
                      for (std::uint32_t i = 0; i < out->numberBuffers; ++i)
                          outputWidths.push_back(out->buffers[i].numberChannels);
                  },
                  proc),
              AudioStatus::ok);
    // Created but not started: a whole second passes with no calls.
    world.clock().advance(1);
    EXPECT_EQ(calls, 0) << "cycles before the start";
    ASSERT_EQ(audio.deviceStart(device, proc), AudioStatus::ok);
    world.clock().advance(1);
    // 512 frames at 48 kHz: 93.75 cycles a second.
    EXPECT_EQ(calls, 93);
    // One input buffer, because no tap is part of the aggregate.
    EXPECT_EQ(inputWidths, std::vector<std::uint32_t>{1}); // the headset's microphone; no tap
    EXPECT_EQ(outputWidths, std::vector<std::uint32_t>{2});

    EXPECT_EQ(audio.deviceStop(device, proc), AudioStatus::ok);
    world.clock().advance(1);
    // After the stop, another second adds no calls, and the count stays at 93.
    EXPECT_EQ(calls, 93);
    EXPECT_EQ(audio.destroyIOProcID(device, proc), AudioStatus::ok);
    // Once the procedure is destroyed, it cannot be started again.
    EXPECT_EQ(audio.deviceStart(device, proc), AudioStatus::illegalOperation);
    EXPECT_EQ(audio.destroyAggregateDevice(device), AudioStatus::ok);
    // Destroying the procedure and then the aggregate leaves no tap objects alive.
    EXPECT_FALSE(audio.hasLiveTapObjects());
}

} // namespace
