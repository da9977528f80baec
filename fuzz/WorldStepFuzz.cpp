// Steps to the simulated Mac, as tonwell-world sends them to the agent: on the default scenario, a step
// either acts or is refused with std::runtime_error, and what it sets in motion runs its course.

#include "FuzzCheck.h"
#include "Platform/Sim/World.h"

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>

using namespace tw::sim;

namespace {
const nlohmann::json& defaultScenario() {
    static const nlohmann::json scenario = [] {
        std::ifstream file(TW_SOURCE_DIR "/Resources/World/default.json");
        return nlohmann::json::parse(file);
    }();
    return scenario;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto step = nlohmann::json::parse(data, data + size, nullptr, /*allow_exceptions=*/false);
    if (step.is_discarded())
        return 0;
    World world;
    world.load(defaultScenario());
    world.clock().advance(1);
    try {
        world.step(step);
    } catch (const std::runtime_error&) {
        return 0;
    }
    // Long enough for connections, audio devices, sleep and wake and the profiler to settle.
    world.clock().advance(30);
    return 0;
}
