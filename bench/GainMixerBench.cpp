// The gain tap's per-cycle work beside a plain loop that multiplies the same interleaved samples into
// the output, measured in one run. Prints render time / plain-loop time per shape; the target for the
// stereo shape at 512 frames is 1.5 at most, and the program exits 1 past it.
#include "Core/AppVolume/GainMixer.h"
#include "bench/RatioReporter.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

// One IO cycle's buffers: the aggregate input (the output device's own input channels, then the tap's)
// and the output device's buffer.
struct Shape {
    std::uint32_t deviceInputChannels; // 0: none
    std::uint32_t tapChannels;
    std::uint32_t outputChannels;
};

const std::map<std::string, Shape> shapes{
    {"stereo", {0, 2, 2}},
    {"own_input", {1, 2, 2}},
    {"four_outputs", {0, 2, 4}},
};

struct Cycle {
    std::vector<float> deviceInput, tapInput, output;
    std::vector<tw::AudioBuffer> inputBuffers;
    tw::AudioBuffer outputBuffer;
    tw::AudioBufferList input, outputList;

    Cycle(const Shape& shape, std::uint32_t frames)
        : deviceInput(std::size_t(shape.deviceInputChannels) * frames, 0.25f),
          tapInput(std::size_t(shape.tapChannels) * frames),
          output(std::size_t(shape.outputChannels) * frames) {
        for (std::size_t i = 0; i < tapInput.size(); ++i)
            tapInput[i] = float(i % 97) / 97.0f - 0.5f;
        if (shape.deviceInputChannels)
            inputBuffers.push_back(
                {shape.deviceInputChannels, std::uint32_t(deviceInput.size() * 4), deviceInput.data()});
        inputBuffers.push_back({shape.tapChannels, std::uint32_t(tapInput.size() * 4), tapInput.data()});
        outputBuffer = {shape.outputChannels, std::uint32_t(output.size() * 4), output.data()};
        input = {std::uint32_t(inputBuffers.size()), inputBuffers.data()};
        outputList = {1, &outputBuffer};
    }
};

void Render(benchmark::State& state, const std::string& shape) {
    Cycle cycle(shapes.at(shape), std::uint32_t(state.range(0)));
    tw::GainBox box(0.5f);
    for (auto _ : state) {
        tw::GainMixer::render(&cycle.input, &cycle.outputList, int(shapes.at(shape).tapChannels), box);
        benchmark::DoNotOptimize(cycle.output.data());
        benchmark::ClobberMemory();
    }
}

// What any copy at a gain costs: every tapped sample times the gain into the output, nothing else.
void PlainLoop(benchmark::State& state, const std::string& shape) {
    const Shape s = shapes.at(shape);
    Cycle cycle(s, std::uint32_t(state.range(0)));
    const float gain = 0.5f;
    const std::size_t frames = std::size_t(state.range(0));
    for (auto _ : state) {
        float* out = cycle.output.data();
        const float* in = cycle.tapInput.data();
        if (s.outputChannels == s.tapChannels) {
            for (std::size_t i = 0; i < frames * s.tapChannels; ++i)
                out[i] = in[i] * gain;
        } else {
            for (std::size_t f = 0; f < frames; ++f)
                for (std::size_t c = 0; c < s.outputChannels; ++c)
                    out[f * s.outputChannels + c] =
                        c < s.tapChannels ? in[f * s.tapChannels + c] * gain : 0.0f;
        }
        benchmark::DoNotOptimize(cycle.output.data());
        benchmark::ClobberMemory();
    }
}

void registerAll() {
    for (const auto& [name, shape] : shapes) {
        benchmark::RegisterBenchmark(("Render/" + name).c_str(), Render, name)->Arg(512)->Arg(128)->Arg(4096);
        benchmark::RegisterBenchmark(("PlainLoop/" + name).c_str(), PlainLoop, name)
            ->Arg(512)
            ->Arg(128)
            ->Arg(4096);
    }
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    registerAll();
    tw::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    constexpr double target = 1.5;
    const std::string measured = "stereo/512";
    std::printf("\nrender / plain loop (target for %s: at most %.2f)\n", measured.c_str(), target);
    int status = 0;
    for (const auto& [name, time] : reporter.perIteration) {
        if (!name.starts_with("Render/"))
            continue;
        auto plain = reporter.perIteration.find("PlainLoop/" + name.substr(7));
        if (plain == reporter.perIteration.end() || plain->second <= 0)
            continue;
        const double ratio = time / plain->second;
        std::printf("  %-24s %.2f\n", name.substr(7).c_str(), ratio);
        if (name.substr(7) == measured && ratio > target) {
            std::printf("FAIL: %s is past the target\n", measured.c_str());
            status = 1;
        }
    }
    benchmark::Shutdown();
    return status;
}
