#include "GainMixer.h"

#include <algorithm>

namespace tw {

namespace {
std::uint32_t widthOf(const AudioBuffer& buffer) {
    return buffer.numberChannels == 0 ? 1 : buffer.numberChannels;
}

struct Source {
    const float* data = nullptr; // the channel's first sample
    std::uint32_t channel = 0;   // within its buffer
    std::uint32_t stride = 0;
    std::uint32_t frames = 0;
};

// Input channel `index`, counted across the input buffers; none when it lies in no buffer with data.
Source sourceAt(const AudioBufferList* input, std::uint32_t index) {
    if (!input || !input->buffers)
        return {};
    for (std::uint32_t i = 0; i < input->numberBuffers; ++i) {
        const AudioBuffer& buffer = input->buffers[i];
        const std::uint32_t width = widthOf(buffer);
        if (index < width) {
            if (!buffer.data)
                return {};
            return {static_cast<const float*>(buffer.data) + index, index, width,
                    buffer.dataByteSize / std::uint32_t(sizeof(float) * width)};
        }
        index -= width;
    }
    return {};
}

// `count` samples times the gain, `in` and `out` each stepping by its stride. While `watch`, notes in
// `saw` whether any sample was not zero.
template <bool watch>
void scale(const float* in, std::size_t inStride, float* out, std::size_t outStride, std::uint32_t count,
           float gain, bool& saw) {
    for (std::uint32_t i = 0; i < count; ++i) {
        const float sample = in[i * inStride];
        if constexpr (watch)
            saw |= sample != 0.0f;
        out[i * outStride] = sample * gain;
    }
}

void scale(bool watch, const float* in, std::size_t inStride, float* out, std::size_t outStride,
           std::uint32_t count, float gain, bool& saw) {
    if (watch)
        scale<true>(in, inStride, out, outStride, count, gain, saw);
    else
        scale<false>(in, inStride, out, outStride, count, gain, saw);
}
} // namespace

void GainMixer::render(const AudioBufferList* input, AudioBufferList* output, int tapChannels, GainBox& box) {
    if (!output || !output->buffers)
        return;
    const float gain = box.gain();
    const std::uint32_t tapped = tapChannels > 0 ? std::uint32_t(tapChannels) : 0;
    std::uint32_t totalIn = 0;
    if (input && input->buffers)
        for (std::uint32_t i = 0; i < input->numberBuffers; ++i)
            totalIn += widthOf(input->buffers[i]);
    const std::uint32_t skip = totalIn > tapped ? totalIn - tapped : 0;

    // Once a signal was seen the samples need not be looked at any more.
    const bool watch = !box.sawSignal();
    bool saw = false;
    std::uint32_t base = 0;
    for (std::uint32_t i = 0; i < output->numberBuffers; ++i) {
        AudioBuffer& buffer = output->buffers[i];
        if (!buffer.data)
            continue;
        const std::uint32_t n = widthOf(buffer);
        // An output smaller than one frame has no frame to write.
        const std::uint32_t frames = buffer.dataByteSize / std::uint32_t(sizeof(float) * n);
        float* out = static_cast<float*>(buffer.data);

        const Source first = base < tapped ? sourceAt(input, skip + base) : Source{};
        if (first.data && first.channel == 0 && first.stride == n && base + n <= tapped) {
            // The whole buffer comes from one input buffer of the same layout: one flat pass.
            const std::uint32_t filled = std::min(frames, first.frames) * n;
            scale(watch, first.data, 1, out, 1, filled, gain, saw);
            std::fill(out + filled, out + std::size_t(frames) * n, 0.0f);
        } else {
            for (std::uint32_t c = 0; c < n; ++c) {
                const std::uint32_t k = base + c;
                const Source source = k < tapped ? sourceAt(input, skip + k) : Source{};
                const std::uint32_t filled = source.data ? std::min(frames, source.frames) : 0;
                float* channel = out + c;
                if (filled > 0)
                    scale(watch, source.data, source.stride, channel, n, filled, gain, saw);
                for (std::uint32_t f = filled; f < frames; ++f)
                    channel[std::size_t(f) * n] = 0.0f;
            }
        }
        base += n;
    }
    // Noted once per cycle rather than per sample: the main thread only looks seconds later.
    if (saw)
        box.noteSignal();
}

} // namespace tw
