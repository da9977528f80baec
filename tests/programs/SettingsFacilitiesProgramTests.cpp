#include "AgentRun.h"
#include "AtSpi.h"
#include "Core/Audio/AudioDevice.h"
#include "Core/Audio/DefaultDevice.h"
#include "Desktop.h"
#include "Platform/Host/HostDispatch.h"
#include "Platform/Host/MacFacilities.h"
#include "ProgramHarness.h"

#include <csignal>
#include <gtest/gtest.h>
#include <memory>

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

// The settings window opened from Applications before the agent runs: it shows a simulated Mac of its own
// only until the agent's appears on the bus, and follows the agent's from then on, also once the agent has
// quit and started again.
struct SettingsBeforeTheAgent : ::testing::Test {
    Home home;
    std::unique_ptr<Desktop> desktop;
    std::unique_ptr<AtSpi> atspi;
    Program settings{home, Program::settingsPath()};
    std::unique_ptr<Program> agent;

    void SetUp() override {
        home.saveSettings({{"onboardingDone", true}, {"devices", AgentRun::savedEarbuds()}});
        desktop = std::make_unique<Desktop>(QString::fromStdString((home.dir.path() / "run").string()));
        ASSERT_TRUE(desktop->ready()) << desktop->error().toStdString();
        atspi = std::make_unique<AtSpi>(desktop->accessibilityBus());
        settings.showOn(*desktop);
        settings.setEnvironment("TW_TAB", "audio");
        ASSERT_TRUE(settings.startAndWaitForName(settingsName)) << everything(home, {&settings});
    }
    void TearDown() override {
        EXPECT_TRUE(endOwnerOf(settingsName));
        if (agent && agent->running()) {
            EXPECT_EQ(agent->stop(SIGTERM), 0) << everything(home, {agent.get()});
        }
        auto unexpected = unexpectedLines(home, {&settings});
        EXPECT_TRUE(unexpected.empty()) << unexpected.front() << "\n" << everything(home, {&settings});
    }

    void startAgent() {
        agent = std::make_unique<Program>(home, Program::agentPath());
        agent->showOn(*desktop);
        ASSERT_TRUE(agent->startAndWaitForName(agentName)) << everything(home, {agent.get()});
    }
    // Whether the settings window shows a label with this text within `timeout`.
    bool shows(const QString& text, std::chrono::milliseconds timeout = 20s) {
        return runUntil(
            [&] {
                auto root = atspi->application(*settings.processId());
                return root && atspi->find(*root, "label", text).has_value();
            },
            timeout);
    }
    std::string dump() {
        auto root = atspi->application(*settings.processId());
        return root ? atspi->dump(*root).toStdString()
                    : "the settings program is not on the accessibility bus";
    }
};

TEST_F(SettingsBeforeTheAgent, TheAudioPaneReadsTheAgentsMacOnceTheAgentRuns) {
    const QString nothing = "Right now: no headphones playing.";
    const QString earbuds = "Right now: Pebble Buds at 48 kHz, full quality.";
    ASSERT_TRUE(shows(nothing, 40s)) << dump();
    for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE("agent start " + std::to_string(start));
        startAgent();
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_EQ(worldStep(home, R"({"connect": "4C:87:5D:1A:22:E0"})"), 0);
        EXPECT_TRUE(shows(earbuds)) << dump() << everything(home, {agent.get()});
        // Without the agent, the Mac of its own again, where nothing has connected.
        EXPECT_EQ(agent->stop(SIGTERM), 0) << everything(home, {agent.get()});
        EXPECT_TRUE(shows(nothing)) << dump();
        auto unexpected = unexpectedLines(home, {agent.get()});
        EXPECT_TRUE(unexpected.empty()) << unexpected.front() << "\n" << everything(home, {agent.get()});
    }
}

} // namespace
} // namespace tw::programs
