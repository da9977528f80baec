#include "Desktop.h"
#include "ProgramHarness.h"

#include <QDBusConnection>
#include <QProcess>
#include <QProcessEnvironment>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <unistd.h>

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

// An X display of the test's own, with no window manager: the test plays its part.
struct XDisplay {
    QProcess server;
    int number = 0;

    XDisplay() {
        // -displayfd 1: Xvfb takes a free display itself and names it once it accepts clients, so that
        // displays started side by side never meet.
        server.start("Xvfb", {"-displayfd", "1", "-screen", "0", "1280x800x24", "-nolisten", "tcp"});
        server.waitForStarted(5000);
        runUntil([&] { return server.canReadLine() || server.state() == QProcess::NotRunning; }, 10s);
        number = QString::fromLatin1(server.readLine()).trimmed().toInt();
    }
    ~XDisplay() {
        server.terminate();
        server.waitForFinished(5000);
    }
    QString name() const { return ":" + QString::number(number); }

    // `xdotool` on this display; its standard output.
    std::string xdotool(const QStringList& arguments) const {
        QProcess tool;
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", name());
        tool.setProcessEnvironment(env);
        tool.start("xdotool", arguments);
        tool.waitForFinished(20000);
        return QString::fromUtf8(tool.readAllStandardOutput()).trimmed().toStdString();
    }
    // The first shown window with this title, or 0. Only shown ones: Qt names its hidden client leader
    // window after the program, which may be the window's own title.
    std::uint32_t window(const QString& title) const {
        std::uint32_t id = 0;
        runUntil(
            [&] {
                auto found = xdotool({"search", "--onlyvisible", "--name", "^" + title + "$"});
                id = found.empty() ? 0 : std::uint32_t(std::stoul(found.substr(0, found.find('\n'))));
                return id != 0;
            },
            10s);
        return id;
    }
    // What a window manager sends when the user clicks a window's close button.
    void askToClose(std::uint32_t window) const { programs::askToClose(name(), window); }
};

// The same, with the settings window on a display where a user can close it or press Quit.
struct SettingsWindowEnd : SettingsEnd {
    XDisplay display;
    void SetUp() override {
        settings.setEnvironment("QT_QPA_PLATFORM", "xcb");
        settings.setEnvironment("DISPLAY", display.name().toStdString());
        SettingsEnd::SetUp();
    }
};

TEST_F(SettingsWindowEnd, WhenItsWindowIsClosed) {
    auto window = display.window("Tonwell Settings");
    ASSERT_NE(window, 0u) << everything(home, {&agent, &settings});
    // As a user would, asked again while the window has not yet taken the request.
    EXPECT_TRUE(runUntil(
        [&] {
            display.askToClose(window);
            return runUntil([&] { return !settings.running(); }, 2s);
        },
        20s))
        << everything(home, {&agent, &settings});
    expectGoneOnce();
}

TEST_F(SettingsWindowEnd, OnItsQuitCommand) {
    auto window = display.window("Tonwell Settings");
    ASSERT_NE(window, 0u) << everything(home, {&agent, &settings});
    // As a user would, pressed again while the window has not yet taken the key.
    EXPECT_TRUE(runUntil(
        [&] {
            display.xdotool(
                {"windowfocus", "--sync", QString::number(window), "key", "--clearmodifiers", "ctrl+q"});
            return runUntil([&] { return !settings.running(); }, 2s);
        },
        20s))
        << everything(home, {&agent, &settings});
    expectGoneOnce();
}

// A settings program whose session bus goes away ends, as on any quit, instead of running on windowless;
// a new user's guide ended so is not done.
TEST(SettingsBusLoss, EndsWhenItsBusIsGone) {
    for (const QStringList& arguments : {QStringList(), QStringList{"--onboarding"}}) {
        SCOPED_TRACE(arguments.join(" ").toStdString());
        Home home;
        QProcess daemon;
        daemon.start("dbus-daemon", {"--session", "--nofork", "--print-address"});
        ASSERT_TRUE(daemon.waitForStarted(5000));
        ASSERT_TRUE(runUntil([&] { return daemon.canReadLine(); }, 10s));
        QString address = QString::fromUtf8(daemon.readLine()).trimmed();

        Program settings{home, Program::settingsPath(), arguments};
        settings.setEnvironment("DBUS_SESSION_BUS_ADDRESS", address.toStdString());
        {
            // The program is up and on the bus once it owns its name there.
            auto bus = QDBusConnection::connectToBus(address, "bus-loss");
            ASSERT_TRUE(settings.startAndWaitForName(settingsName, bus)) << everything(home, {&settings});
        }
        QDBusConnection::disconnectFromBus("bus-loss");
        daemon.terminate();
        EXPECT_EQ(settings.wait(20s), 0) << everything(home, {&settings});
        daemon.waitForFinished(5000);
        EXPECT_EQ(home.settings().count("onboardingDone"), 0u);
    }
}

// How a user leaves the welcome guide, or the program showing it ends.
enum class GuideExit { sigterm, quitCommand, agentsQuitRequest, closeButton };

struct GuideExitCase {
    const char* name;
    GuideExit exit;
    // Whether the user ended the guide: only then is it recorded as done.
    bool ends;
};

void PrintTo(const GuideExitCase& c, std::ostream* out) {
    *out << c.name;
}

// A new user's first start, on a display where the user can use the guide the agent opens. Only the user's
// own ways out end the guide; a quit of the program leaves it to open again at the agent's next start.
// Either way the agent hears once that the guide has gone.
struct GuideExits : ::testing::TestWithParam<GuideExitCase> {
    Home home;
    XDisplay display;
    Program agent{home, Program::agentPath()};
    unsigned guide = 0;

    void SetUp() override {
        // The settings program the agent opens shows on the agent's display.
        agent.setEnvironment("QT_QPA_PLATFORM", "xcb");
        agent.setEnvironment("DISPLAY", display.name().toStdString());
        ASSERT_TRUE(agent.startAndWaitForName(agentName)) << everything(home, {&agent});
        ASSERT_TRUE(runUntil([] { return ownerProcess(settingsName).has_value(); }))
            << everything(home, {&agent});
        guide = *ownerProcess(settingsName);
        ASSERT_EQ(argumentsOf(guide), std::vector<std::string>{"--onboarding"});
        ASSERT_TRUE(runUntil([&] { return count(home.log(), shownLine) == 1; }, 10s))
            << everything(home, {&agent});
    }
    void TearDown() override {
        endOwnerOf(settingsName);
        if (agent.running()) {
            EXPECT_EQ(agent.stop(SIGTERM), 0) << everything(home, {&agent});
        }
        auto unexpected = unexpectedLines(home, {&agent});
        EXPECT_TRUE(unexpected.empty()) << unexpected.front() << "\n" << everything(home, {&agent});
    }

    bool guideGone() const { return processEnded(guide); }
    // Does it again while the program has not yet taken it, as a user would.
    bool untilGone(const std::function<void()>& act) {
        return runUntil(
            [&] {
                act();
                return runUntil([&] { return guideGone(); }, 2s);
            },
            20s);
    }
};

TEST_P(GuideExits, OnlyTheUsersOwnWayOutEndsTheGuide) {
    const auto window = display.window("Welcome to Tonwell");
    ASSERT_NE(window, 0u) << everything(home, {&agent});
    switch (GetParam().exit) {
    case GuideExit::sigterm:
        ::kill(pid_t(guide), SIGTERM);
        ASSERT_TRUE(runUntil([&] { return guideGone(); }, 20s));
        break;
    case GuideExit::quitCommand:
        ASSERT_TRUE(untilGone([&] {
            display.xdotool(
                {"windowfocus", "--sync", QString::number(window), "key", "--clearmodifiers", "ctrl+q"});
        }));
        break;
    case GuideExit::agentsQuitRequest: {
        // "Settings…" picked while the guide shows: the agent asks it to quit and opens the settings window.
        SettingsPeer peer;
        peer.send("openSettings");
        ASSERT_TRUE(runUntil([&] { return guideGone(); }, 20s)) << everything(home, {&agent});
        break;
    }
    case GuideExit::closeButton:
        ASSERT_TRUE(untilGone([&] { display.askToClose(window); }));
        break;
    }
    EXPECT_TRUE(runUntil([&] { return count(home.log(), goneLine) >= 1; }, 10s))
        << everything(home, {&agent});
    runUntil([] { return false; }, 1s);
    EXPECT_EQ(count(home.log(), goneLine), 1u) << everything(home, {&agent});
    const auto settings = home.settings();
    if (GetParam().ends) {
        ASSERT_EQ(settings.count("onboardingDone"), 1u);
        EXPECT_EQ(settings.at("onboardingDone"), PlistValue(true));
    } else {
        EXPECT_EQ(settings.count("onboardingDone"), 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Ways, GuideExits,
                         ::testing::Values(GuideExitCase{"Sigterm", GuideExit::sigterm, false},
                                           GuideExitCase{"QuitCommand", GuideExit::quitCommand, false},
                                           GuideExitCase{"AgentsQuitRequest", GuideExit::agentsQuitRequest,
                                                         false},
                                           GuideExitCase{"CloseButton", GuideExit::closeButton, true}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace tw::programs
