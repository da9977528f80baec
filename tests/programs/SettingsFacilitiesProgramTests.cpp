#include "Core/Audio/AudioDevice.h"
#include "Core/Audio/DefaultDevice.h"
#include "Platform/Host/HostDispatch.h"
#include "Platform/Host/MacFacilities.h"
#include "ProgramHarness.h"

#include <csignal>
#include <gtest/gtest.h>

// The settings program's facilities against the real agent: both see one simulated Mac.
namespace tw::programs {
namespace {

std::string defaultOutput(AudioHardware& hw) {
    auto id = DefaultDevice::id(hw, Direction::output);
    auto device = id ? AudioDevice::fromID(hw, *id) : std::nullopt;
    return device ? device->uid : "<none>";
}

TEST(SettingsFacilitiesWithTheAgent, SeeItsWorldAndFollowAStepActedOnIt) {
    Home home;
    home.saveSettings({{"onboardingDone", true}});
    Program agent{home, Program::agentPath()};
    ASSERT_TRUE(agent.startAndWaitForName(agentName)) << everything(home, {&agent});
    {
        host::HostDispatch dispatch;
        std::vector<std::string> lines;
        // What is read is under test here, not how soon: a loaded machine may take longer than the
        // program's own bound for the first answer.
        host::FacilitiesOptions options;
        options.firstAnswer = 20s;
        auto facilities = host::connectFacilities(
            QDBusConnection::sessionBus(), dispatch, agentName, "/nonexistent/Resources",
            [&](const std::string& line) { lines.push_back(line); }, options);
        ASSERT_TRUE(facilities->fromAgent());
        EXPECT_TRUE(lines.empty()) << lines.front();
        // The agent's default scenario, not one of our own.
        EXPECT_EQ(defaultOutput(facilities->audio()), "BuiltInSpeakerDevice");
        EXPECT_EQ(facilities->workspace().urlForApplication("com.spotify.client"),
                  std::filesystem::path("/Applications/Spotify.app"));

        // The headphone connects on the agent's Mac; its output takes the default there and here.
        EXPECT_EQ(worldStep(home, R"({"connect": "4C:87:5D:1A:22:E0"})"), 0);
        EXPECT_TRUE(runUntil([&] {
            return defaultOutput(facilities->audio()) == "4c-87-5d-1a-22-e0:output";
        })) << defaultOutput(facilities->audio());
        auto buds = AudioDevice::byUID(facilities->audio(), "4c-87-5d-1a-22-e0:output");
        ASSERT_TRUE(buds);
        EXPECT_TRUE(buds->isBluetooth());
        EXPECT_TRUE(lines.empty()) << lines.front();
    }
    EXPECT_EQ(agent.stop(SIGTERM), 0);
    auto unexpected = unexpectedLines(home, {&agent});
    EXPECT_TRUE(unexpected.empty()) << unexpected.front() << "\n" << everything(home, {&agent});
}

} // namespace
} // namespace tw::programs
