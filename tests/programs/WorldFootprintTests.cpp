/*
 * Checks that the agent's footprint, read by running the world command with --footprint, counts
 * monitored processes while an app plays and falls back to zero once it quits. Each read starts a
 * new command and parses its standard output as JSON.
 */
#include "AgentRun.h"
#include "ProgramHarness.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace tw::programs {
namespace {

// What the running agent keeps, read from outside through tonwell-world, follows an app that starts
// playing and quits.
TEST_F(AgentRun, TheFootprintReadFromOutsideFollowsAnAppThatPlaysAndQuits) {
    auto footprint = [&] {
        Program command(home, Program::worldCommandPath(), {"--footprint"});
        auto status = command.run();
        EXPECT_EQ(status, 0) << command.standardError();
        EXPECT_EQ(foreignLines(command), std::vector<std::string>()) << command.standardError();
        // With exceptions off, output that is not JSON gives a discarded value rather than
        // throwing.
        return nlohmann::json::parse(command.standardOutput(), nullptr, false);
    };
    // The 99 default stands for an absent key, which is why the wait below treats it as not
    // playing.
    auto processes = [&] { return footprint().value("monitor.processes", std::size_t(99)); };
    ASSERT_TRUE(footprint().contains("mac.liveTaps")) << footprint().dump();

    ASSERT_EQ(worldStep(home, R"({"play": "com.apple.Music"})"), 0);
    // A missing key gives 99, so it must not pass as processes > 0.
    ASSERT_TRUE(runUntil([&] { return processes() > 0 && processes() != 99; })) << footprint().dump();
    ASSERT_EQ(worldStep(home, R"({"quit": "com.apple.Music"})"), 0);
    EXPECT_TRUE(runUntil([&] { return processes() == 0; })) << footprint().dump();
}

} // namespace
} // namespace tw::programs
