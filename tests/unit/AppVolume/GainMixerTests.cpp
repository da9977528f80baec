/*
 * Checks GainMixer::render, which copies the tap's channels from an input buffer list into an
 * output buffer list, scales them by the gain held in a GainBox, and records in the box whether
 * the tap carried any signal. Each parameterised case describes its buffers as reported channel
 * counts plus optional samples. Lists builds the matching AudioBufferList over storage it owns.
 * Output samples start as garbage, so anything render leaves untouched shows up in the comparison.
 * The plain tests cover a null input list, gain zero, signal detection and a gain change between
 * two render calls.
 */
#include "Core/AppVolume/GainMixer.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

using namespace tw;

namespace {

// No rendered value in these cases can reach it, since inputs are at most 8 and gains at most 1,
// so a sample still equal to it was never written.
constexpr float garbage = 9.0f;

// One buffer of a case: its channel count as reported, and its samples (none: no data). An output
// buffer's samples are where render writes, filled with garbage first.
struct Buffer {
    std::uint32_t channels;
    std::optional<std::vector<float>> samples;
};

// Owns the sample vectors and the AudioBuffer array that list points into, so a Lists must stay
// where it was built: a copy's list would still point at the original's buffers.
struct Lists {
    std::vector<std::vector<float>> storage;
    std::vector<AudioBuffer> buffers;
    AudioBufferList list;

    explicit Lists(const std::vector<Buffer>& described) {
        // Reserving up front keeps push_back from reallocating storage, which would leave the data
        // pointers already stored in buffers dangling.
        storage.reserve(described.size());
        for (const auto& b : described) {
            storage.push_back(b.samples.value_or(std::vector<float>{}));
            auto& s = storage.back();
            // The byte size is samples times sizeof(float), so blank(4) with 2 channels holds 2
            // frames. A buffer described without samples gets zero bytes and a null data pointer.
            buffers.push_back(
                {b.channels, std::uint32_t(s.size() * sizeof(float)), b.samples ? s.data() : nullptr});
        }
        // Set only after the loop, because buffers may reallocate while it grows.
        list = {std::uint32_t(buffers.size()), buffers.data()};
    }
};

std::vector<float> blank(std::size_t samples) {
    return std::vector<float>(samples, garbage);
}

struct RenderCase {
    std::string name;
    std::vector<Buffer> input;
    std::vector<Buffer> output;
    int tapChannels;
    std::vector<std::vector<float>> expected; // per output buffer with data
};

void PrintTo(const RenderCase& c, std::ostream* os) {
    *os << c.name;
}

class GainMixerRender : public testing::TestWithParam<RenderCase> {};

TEST_P(GainMixerRender, MapsTapChannelsToOutputChannels) {
    const auto& c = GetParam();
    Lists in(c.input);
    Lists out(c.output);
    GainBox box(0.5f);
    GainMixer::render(&in.list, &out.list, c.tapChannels, box);
    std::vector<std::vector<float>> written;
    // Collects only the output buffers that had data, in order, which is how each case's expected
    // list is laid out.
    for (std::size_t i = 0; i < c.output.size(); ++i)
        if (c.output[i].samples)
            written.push_back(out.storage[i]);
    EXPECT_EQ(written, c.expected);
}

// Input sample values name their channel and frame: left 1, 3, 5…; right 2, 4, 6…
const std::vector<float> stereo2{1, 2, 3, 4};

// The tap is the last tapChannels channels of all input buffers taken together, and any earlier
// channels are skipped. In InputBufferWithZeroChannelsCountsAsOne the inputs give 2 + 1 = 3
// channels, so channel 0 (samples 1, 3) is skipped. The tap is then the right channel (2, 4) and
// the 8s, and at gain 0.5 the output interleaves 1, 4, 2, 4.
INSTANTIATE_TEST_SUITE_P(
    Cases, GainMixerRender,
    testing::Values(
        RenderCase{"StereoTapToStereoOutput", {{2, stereo2}}, {{2, blank(4)}}, 2, {{0.5f, 1, 1.5f, 2}}},
        RenderCase{"OutputDevicesOwnInputBufferIsSkipped",
                   {{1, std::vector<float>{7, 7}}, {2, stereo2}},
                   {{2, blank(4)}},
                   2,
                   {{0.5f, 1, 1.5f, 2}}},
        RenderCase{"OutputDevicesOwnInputChannelInTheSameBufferIsSkipped",
                   {{3, std::vector<float>{7, 1, 2, 7, 3, 4}}},
                   {{2, blank(4)}},
                   2,
                   {{0.5f, 1, 1.5f, 2}}},
        RenderCase{"OwnInputWithoutDataStillCountsItsChannel",
                   {{1, std::nullopt}, {2, stereo2}},
                   {{2, blank(4)}},
                   2,
                   {{0.5f, 1, 1.5f, 2}}},
        RenderCase{"OutputChannelsBeyondTheTapAreSilent",
                   {{2, stereo2}},
                   {{4, blank(8)}},
                   2,
                   {{0.5f, 1, 0, 0, 1.5f, 2, 0, 0}}},
        RenderCase{"OutputChannelsAreCountedAcrossBuffers",
                   {{2, stereo2}},
                   {{1, blank(2)}, {1, blank(2)}, {1, blank(2)}},
                   2,
                   {{0.5f, 1.5f}, {1, 2}, {0, 0}}},
        RenderCase{"ShortInputIsZeroFilled",
                   {{2, std::vector<float>{1, 2}}},
                   {{2, blank(6)}},
                   2,
                   {{0.5f, 1, 0, 0, 0, 0}}},
        RenderCase{"OutputBufferWithZeroChannelsCountsAsOne",
                   {{2, stereo2}},
                   {{0, blank(2)}, {1, blank(2)}},
                   2,
                   {{0.5f, 1.5f}, {1, 2}}},
        RenderCase{"InputBufferWithZeroChannelsCountsAsOne",
                   {{2, stereo2}, {0, std::vector<float>{8, 8}}},
                   {{2, blank(4)}},
                   2,
                   {{1, 4, 2, 4}}},
        RenderCase{"InputWithoutDataGivesSilence", {{2, std::nullopt}}, {{2, blank(4)}}, 2, {{0, 0, 0, 0}}},
        RenderCase{"OutputBufferWithoutDataIsSkipped",
                   {{2, stereo2}},
                   {{2, std::nullopt}, {2, blank(4)}},
                   2,
                   {{0.5f, 1, 1.5f, 2}}},
        RenderCase{"OutputSmallerThanOneFrameIsLeftAlone", {{2, stereo2}}, {{2, blank(1)}}, 2, {{garbage}}},
        RenderCase{"TapWiderThanTheInputLeavesTheRestSilent",
                   {{1, std::vector<float>{1, 3}}},
                   {{2, blank(4)}},
                   2,
                   {{0.5f, 0, 1.5f, 0}}}),
    [](const testing::TestParamInfo<RenderCase>& info) { return info.param.name; });

TEST(GainMixer, NoInputListWritesSilence) {
    Lists out({{2, blank(4)}});
    GainBox box(1.0f);
    GainMixer::render(nullptr, &out.list, 2, box);
    EXPECT_EQ(out.storage[0], (std::vector<float>{0, 0, 0, 0}));
    // With no input list there is nothing to judge, so the box's flag stays clear.
    EXPECT_FALSE(box.sawSignal());
}

TEST(GainMixer, GainZeroWritesSilenceButNotesTheSignal) {
    Lists in({{2, std::vector<float>{0, 0, 0, 0.25f}}});
    Lists out({{2, blank(4)}});
    GainBox box(0.0f);
    GainMixer::render(&in.list, &out.list, 2, box);
    EXPECT_EQ(out.storage[0], (std::vector<float>{0, 0, 0, 0}));
    // Signal is judged on the tapped samples rather than on the output, so the single 0.25 sets
    // the flag even at gain 0.
    EXPECT_TRUE(box.sawSignal());
}

TEST(GainMixer, SilenceAndSkippedChannelsAreNoSignal) {
    // Only the device's own microphone hears something; the tap is silent.
    Lists in({{1, std::vector<float>{0.5f, 0.5f}}, {2, std::vector<float>{0, 0, 0, 0}}});
    Lists out({{2, blank(4)}});
    GainBox box(1.0f);
    // The 0.5 samples sit in the mono buffer that is skipped (3 channels in all, tap of 2), so
    // only the silent stereo tap is judged.
    GainMixer::render(&in.list, &out.list, 2, box);
    EXPECT_FALSE(box.sawSignal());
    // Once seen, it stays seen.
    box.noteSignal();
    GainMixer::render(&in.list, &out.list, 2, box);
    // A render that sees nothing does not clear a flag already set.
    EXPECT_TRUE(box.sawSignal());
}

TEST(GainMixer, GainIsReadOncePerCycleFromTheBox) {
    Lists in({{2, stereo2}});
    Lists out({{2, blank(4)}});
    GainBox box(1.0f);
    GainMixer::render(&in.list, &out.list, 2, box);
    EXPECT_EQ(out.storage[0], stereo2);
    box.setGain(0.25f);
    // The gain set between the two calls shows in the second render's output.
    GainMixer::render(&in.list, &out.list, 2, box);
    EXPECT_EQ(out.storage[0], (std::vector<float>{0.25f, 0.5f, 0.75f, 1}));
}

} // namespace
