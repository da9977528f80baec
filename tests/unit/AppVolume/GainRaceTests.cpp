// Built once more alone under ThreadSanitizer (TONWELL_TSAN): the tap's IO cycles render on its own
// thread while the main thread changes the gain and reads what the tap saw.
#include "Core/AppVolume/ProcessTap.h"
#include "Platform/Sim/World.h"
#include "tests/support/PumpedDispatch.h"

#include <chrono>
#include <gtest/gtest.h>

using namespace tw;

namespace {

TEST(GainRace, TapRendersOnItsQueueWhileTheMainThreadChangesTheGain) {
    test::PumpedDispatch dispatch;
    sim::World world(dispatch);
    auto& audio = world.audio;
    audio.setIOBufferFrames(64); // a cycle every 1.3 ms
    AudioObjectID speakers = audio.addDevice({"Speakers", "Speakers", AudioTransport::builtIn, 0, 1});
    audio.setDefaultOutput(speakers);
    ProcessID radio = world.launchApp("com.example.radio");
    world.setPlaying(radio, true);
    AudioObjectID client = world.audioClient(radio);
    dispatch.pump();

    auto taps = dispatch.queue("tonwell.taps");
    std::shared_ptr<ProcessTap> tap;
    taps->sync([&] {
        auto result = ProcessTap::make(audio, dispatch, "com.example.radio", {client}, ProcessTap::Mode::gain,
                                       1.0f, "Speakers");
        if (auto* made = std::get_if<std::shared_ptr<ProcessTap>>(&result))
            tap = *made;
    });
    ASSERT_TRUE(tap);

    const float gains[] = {0.1f, 0.5f, 0.9f};
    bool saw = false;
    double loudest = 0;
    // 200 cycles take a quarter of a second; a tap that stops rendering must not hang the test.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (std::size_t i = 0; audio.liveIOProcs().at(0).cycles < 200; ++i) {
        ASSERT_LT(std::chrono::steady_clock::now(), giveUp)
            << "the tap rendered only " << audio.liveIOProcs().at(0).cycles << " cycles";
        dispatch.pump();
        tap->box().setGain(gains[i % 3]);
        saw = saw || tap->box().sawSignal();
        loudest = std::max(loudest, audio.outputLevel(speakers));
    }
    EXPECT_TRUE(saw || tap->box().sawSignal());
    EXPECT_GT(loudest, 0.0);
    EXPECT_LE(loudest, 0.5 * 0.9 + 1e-6);

    taps->sync([&] { tap->stop(); });
    EXPECT_FALSE(audio.hasLiveTapObjects());
}

} // namespace
