#include "ProgramHarness.h"

#include <QProcess>
#include <QTimer>
#include <csignal>
#include <gtest/gtest.h>

// However the settings program ends, the agent hears once that its window is gone.
namespace tw::programs {
namespace {

std::size_t count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

const std::string shownLine = "command: onboardingVisible true";
const std::string goneLine = "command: onboardingVisible false";

// The agent and a settings program beside it, which has greeted the agent.
struct SettingsEnd : ::testing::Test {
    Home home;
    Program agent{home, Program::agentPath()};
    Program settings{home, Program::settingsPath()};

    void SetUp() override {
        home.saveSettings({{"onboardingDone", true}});
        ASSERT_TRUE(agent.startAndWaitForName(agentName)) << everything(home, {&agent});
        ASSERT_TRUE(settings.startAndWaitForName(settingsName)) << everything(home, {&agent, &settings});
        ASSERT_TRUE(runUntil([&] { return count(home.log(), shownLine) == 1; }, 10s))
            << everything(home, {&agent, &settings});
    }
    void TearDown() override {
        endOwnerOf(settingsName);
        if (agent.running()) {
            EXPECT_EQ(agent.stop(SIGTERM), 0) << everything(home, {&agent});
        }
        auto unexpected = unexpectedLines(home, {&agent, &settings});
        EXPECT_TRUE(unexpected.empty()) << unexpected.front() << "\n"
                                        << everything(home, {&agent, &settings});
    }

    // The agent logged the window gone exactly once, and nothing more came after a while.
    void expectGoneOnce() {
        EXPECT_TRUE(runUntil([&] { return count(home.log(), goneLine) >= 1; }, 10s))
            << everything(home, {&agent, &settings});
        runUntil([] { return false; }, 1s);
        EXPECT_EQ(count(home.log(), goneLine), 1u) << everything(home, {&agent, &settings});
    }
};

TEST_F(SettingsEnd, OnSigterm) {
    EXPECT_EQ(settings.stop(SIGTERM), 0);
    expectGoneOnce();
}

TEST_F(SettingsEnd, OnTheAgentsQuitRequest) {
    EXPECT_TRUE(endOwnerOf(settingsName));
    expectGoneOnce();
}

// A settings program whose session bus goes away ends, as on any quit, instead of running on windowless.
TEST(SettingsBusLoss, EndsWhenItsBusIsGone) {
    Home home;
    QProcess daemon;
    daemon.start("dbus-daemon", {"--session", "--nofork", "--print-address"});
    ASSERT_TRUE(daemon.waitForStarted(5000));
    ASSERT_TRUE(runUntil([&] { return daemon.canReadLine(); }, 10s));
    QString address = QString::fromUtf8(daemon.readLine()).trimmed();

    Program settings{home, Program::settingsPath()};
    settings.setEnvironment("DBUS_SESSION_BUS_ADDRESS", address);
    // Long enough for the program to be up and on the bus.
    bool runningAtLoss = false;
    QTimer::singleShot(3s, [&] {
        runningAtLoss = settings.running();
        daemon.terminate();
    });
    EXPECT_EQ(settings.run(20s), 0) << everything(home, {&settings});
    EXPECT_TRUE(runningAtLoss) << everything(home, {&settings});
    daemon.waitForFinished(5000);
}

} // namespace
} // namespace tw::programs
