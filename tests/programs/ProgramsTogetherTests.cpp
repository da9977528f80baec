#include "BothPrograms.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <nlohmann/json.hpp>

// Both real programs on one simulated Mac, the agent's, shown on a display of the test's own; the settings
// program is used from outside, through the accessibility bus, as a user with a screen reader does.
namespace tw::programs {
namespace {

using State = AtSpi::State;

// A variable of a process's environment, read from /proc.
std::string environmentOf(unsigned pid, const std::string& name) {
    for (const auto& entry : procEntries(pid, "environ"))
        if (entry.starts_with(name + "="))
            return entry.substr(name.size() + 1);
    return {};
}

// What a screen reader reads of the agent's menu bar follows the simulated Mac.
TEST_F(SavedEarbuds, TheStripTellsTheEarbudsStateAsTheWorldChangesIt) {
    ASSERT_TRUE(runUntil([&] { return stripShows("Pebble Buds, Not connected"); }, 10s))
        << atspi->dump(*agentTree()).toStdString();
    ASSERT_EQ(worldStep(home, R"({"connect": "4C:87:5D:1A:22:E0"})"), 0);
    EXPECT_TRUE(runUntil([&] { return stripShows("Pebble Buds, Connected"); }, 15s))
        << atspi->dump(*agentTree()).toStdString();
}

// Switching media keys on without Accessibility asks the agent for it; the pane follows the grant.
TEST_F(BothPrograms, MediaKeysOnWithoutAccessibilityAskTheAgentAndThePaneFollowsTheGrant) {
    auto settings = openSettingsOn("Media Keys");
    ASSERT_TRUE(settings);
    auto mediaKeys = control(*settings, "check box", "Send media keys to your player");
    ASSERT_TRUE(mediaKeys) << settingsDump();
    EXPECT_FALSE(atspi->has(*mediaKeys, State::checked));
    ASSERT_TRUE(control(*settings, "label", "Needed for media keys.")) << settingsDump();

    const auto before = bus->commands().size();
    ASSERT_TRUE(atspi->press(*mediaKeys));
    auto sent = [&] { return std::vector(bus->commands().begin() + long(before), bus->commands().end()); };
    ASSERT_TRUE(runUntil([&] { return std::ranges::count(sent(), "requestAccessibility") > 0; }))
        << testing::PrintToString(sent()) << key("mediaKeys.enabled").asBool() << settingsDump()
        << everything(home, {&agent});
    EXPECT_EQ(sent(), (std::vector<std::string>{"reload", "requestAccessibility"}));
    EXPECT_EQ(key("mediaKeys.enabled"), PlistValue(true));
    EXPECT_TRUE(runUntil([&] { return atspi->has(*mediaKeys, State::checked); })) << settingsDump();
    // Still without it: the button that asks again.
    EXPECT_TRUE(control(*settings, "push button", "Open System Settings")) << settingsDump();

    ASSERT_EQ(worldStep(home, R"({"accessibility": true})"), 0);
    EXPECT_TRUE(control(*settings, "label", "Lets Tonwell read the media keys.", 15s)) << settingsDump();
    EXPECT_EQ(key("agent.accessibility"), PlistValue(true));
    EXPECT_FALSE(atspi->find(*settings, "push button", "Open System Settings")) << settingsDump();
}

// The panel's "Settings…" starts the settings program, whose window shows on the agent's display with the
// first page as a screen reader finds it.
TEST_F(BothPrograms, SettingsOpensFromThePanelOnTheSameDisplay) {
    auto strip = agentTree();
    ASSERT_TRUE(strip);
    auto item = control(*strip, "filler", "Tonwell");
    ASSERT_TRUE(item) << atspi->dump(*strip).toStdString();
    // The strip's items take a pointer's click only.
    ASSERT_TRUE(desktop->click(atspi->extents(*item).center()));
    auto settingsItem = control(*strip, "push button", "Settings…", 15s);
    ASSERT_TRUE(settingsItem) << atspi->dump(*strip).toStdString();
    ASSERT_TRUE(atspi->press(*settingsItem));

    auto settings = settingsWindow();
    ASSERT_TRUE(settings) << settingsDump() << everything(home, {&agent});
    EXPECT_EQ(environmentOf(*ownerProcess(settingsName), "DISPLAY"), desktop->display().toStdString());
    auto login = control(*settings, "check box", "Start at login");
    ASSERT_TRUE(login) << settingsDump();
    EXPECT_TRUE(atspi->has(*login, State::enabled));
    EXPECT_TRUE(control(*settings, "push button", "Show Guide")) << settingsDump();
}

// The running copies of the settings program that belong to this test's home, the ended ones aside.
std::vector<unsigned> settingsCopies(const Home& home) {
    std::vector<unsigned> found;
    std::error_code ec;
    const auto program = std::filesystem::weakly_canonical(Program::settingsPath(), ec);
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
        const auto name = entry.path().filename().string();
        if (name.empty() || !std::ranges::all_of(name, [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        std::error_code linkError;
        if (std::filesystem::read_symlink(entry.path() / "exe", linkError) != program || linkError)
            continue;
        const unsigned pid = unsigned(std::stoul(name));
        if (!processEnded(pid) && environmentOf(pid, "HOME") == home.home().string())
            found.push_back(pid);
    }
    return found;
}

// An impatient user: "Settings…" and "Welcome Guide…" asked for in quick succession, while the agent waits
// for the copy of an earlier one to go or while that copy is still starting, with two more copies started
// by hand beside each other before. Once things settle one settings program runs, with one window, of the
// kind asked for last.
TEST_F(BothPrograms, ABurstOfOpensLeavesOneSettingsProgramWithOneWindow) {
    Program first(home, Program::settingsPath());
    first.showOn(*desktop);
    ASSERT_TRUE(first.startAndWaitForName(settingsName));
    ASSERT_TRUE(shownWindow(*first.processId(), "Tonwell Settings")) << settingsDump();
    // Its name is taken: it runs on beside the first.
    Program beside(home, Program::settingsPath());
    beside.showOn(*desktop);
    ASSERT_TRUE(beside.startAndWaitForName(settingsName));
    ASSERT_TRUE(shownWindow(*beside.processId(), "Tonwell Settings")) << settingsDump();
    ASSERT_EQ(settingsCopies(home).size(), 2u);

    const struct {
        std::chrono::milliseconds after;
        const char* command;
    } burst[] = {{0ms, "openSettings"},   {100ms, "openSettings"}, {150ms, "openGuide"},
                 {350ms, "openSettings"}, {300ms, "openGuide"},    {400ms, "openSettings"}};
    for (const auto& open : burst) {
        runUntil([] { return false; }, open.after);
        bus->send(open.command);
    }

    std::vector<unsigned> copies;
    ASSERT_TRUE(runUntil(
        [&] {
            copies = settingsCopies(home);
            return copies.size() == 1 && ownerProcess(settingsName) == copies[0] &&
                   argumentsOf(copies[0]).empty();
        },
        40s))
        << testing::PrintToString(copies) << everything(home, {&agent});
    auto settings = settingsWindow();
    ASSERT_TRUE(settings) << settingsDump() << everything(home, {&agent});
    // Long enough for any copy still to come: the agent waits at most 5 s for one to go.
    runUntil([] { return false; }, 6s);
    EXPECT_EQ(settingsCopies(home), copies);
    EXPECT_FALSE(first.running());
    EXPECT_FALSE(beside.running());
    std::vector<std::string> shown;
    for (const auto& window : atspi->children(*settings))
        if (atspi->has(window, State::showing))
            shown.push_back(atspi->name(window).toStdString());
    EXPECT_EQ(shown, std::vector<std::string>{"Tonwell Settings"}) << settingsDump();
}

TEST_F(SavedEarbuds, HidingTheEarbudsInTheHeadphonesPaneTakesThemOffTheStrip) {
    ASSERT_TRUE(runUntil([&] { return stripShows("Pebble Buds"); }, 10s))
        << atspi->dump(*agentTree()).toStdString();
    auto settings = openSettingsOn("Headphones");
    ASSERT_TRUE(settings);
    auto show = control(*settings, "check box", "Show in the menu bar");
    ASSERT_TRUE(show) << settingsDump();
    ASSERT_TRUE(atspi->has(*show, State::checked));
    ASSERT_TRUE(atspi->press(*show));
    EXPECT_TRUE(runUntil([&] { return !stripShows("Pebble Buds"); }, 15s))
        << atspi->dump(*agentTree()).toStdString() << everything(home, {&agent});
    EXPECT_FALSE(atspi->has(*show, State::checked)) << settingsDump();
}

// The earbuds saved and connected, with calls on the headphone microphone: the agent has let go of the
// input.
struct ConnectedEarbudsWithCallsOnTheirMic : SavedEarbuds {
    void SetUp() override {
        initialSettings["callMode"] = std::string("alwaysHeadphoneMic");
        SavedEarbuds::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_EQ(worldStep(home, R"({"connect": "4C:87:5D:1A:22:E0"})"), 0);
        ASSERT_TRUE(runUntil(
            [&] { return key("agent.pinStatus") == PlistValue(std::string("releasedForCall")); }, 15s))
            << pinStatus() << "\n"
            << everything(home, {&agent});
    }
};

TEST_F(ConnectedEarbudsWithCallsOnTheirMic, ChoosingNeverInTheAudioPaneMakesTheAgentHoldTheMacMicrophone) {
    auto settings = openSettingsOn("Audio");
    ASSERT_TRUE(settings);
    auto never = control(*settings, "push button", "Never use the headphone mic");
    ASSERT_TRUE(never) << settingsDump();
    ASSERT_TRUE(atspi->press(*never));
    EXPECT_TRUE(runUntil([&] { return key("callMode") == PlistValue(std::string("alwaysPinned")); }))
        << settingsDump();
    EXPECT_TRUE(runUntil([&] { return pinStatus().starts_with("pinned:"); })) << pinStatus() << "\n"
                                                                              << everything(home, {&agent});
}

// Media keys on, as the welcome guide leaves them before it asks for Accessibility: the agent waits for it.
struct MediaKeysOn : BothPrograms {
    void SetUp() override {
        initialSettings["mediaKeys.enabled"] = true;
        BothPrograms::SetUp();
    }
};

// The agent asks for Accessibility: System Settings shows its list on the agent's desktop, a screen reader
// switches the agent on there, and the agent sees the grant; steps of tonwell-world act on the same window.
TEST_F(MediaKeysOn, SystemSettingsShowsTheAccessibilityListAndItsSwitchGrantsTheAgent) {
    // The agent's accessibility bridge may come up a while after its bus name.
    std::optional<AtSpi::Node> root;
    ASSERT_TRUE(runUntil([&] { return (root = agentTree()).has_value(); }, 40s))
        << everything(home, {&agent});
    bus->send("requestAccessibility");
    std::optional<AtSpi::Node> window;
    ASSERT_TRUE(runUntil([&] { return (window = atspi->window(*root, "System Settings")).has_value(); }, 15s))
        << atspi->dump(*root).toStdString() << everything(home, {&agent});
    // The agent's prompt put it in the list, switched off.
    auto toggle = control(*window, "check box", "Tonwell", 10s);
    ASSERT_TRUE(toggle) << atspi->dump(*window).toStdString();
    EXPECT_FALSE(atspi->has(*toggle, State::checked));
    ASSERT_TRUE(control(*window, "list", "Accessibility", 1s)) << atspi->dump(*window).toStdString();

    ASSERT_TRUE(atspi->press(*toggle));
    EXPECT_TRUE(runUntil([&] { return key("agent.accessibility") == PlistValue(true); }, 15s))
        << everything(home, {&agent});
    EXPECT_TRUE(atspi->has(*toggle, State::checked));

    // Switched off by a step, the window follows; closed by one, it goes.
    ASSERT_EQ(worldStep(home, R"({"systemSettings": {"switch": "accessibility", "on": false}})"), 0);
    EXPECT_TRUE(runUntil([&] { return !atspi->has(*toggle, State::checked); }, 10s));
    ASSERT_EQ(worldStep(home, R"({"systemSettings": {"close": true}})"), 0);
    EXPECT_TRUE(runUntil([&] { return !atspi->window(*root, "System Settings"); }, 10s))
        << atspi->dump(*root).toStdString();
    // A step the window refuses fails, and says why.
    EXPECT_NE(worldStep(home, R"({"systemSettings": {"switch": "accessibility", "on": true}})"), 0);
}

// A login item that waits for the user's OK, on the default Mac without the browser that starts playing
// 20 s in (its sound makes the agent publish for reasons of its own).
struct LoginItemAwaitingApproval : BothPrograms {
    void SetUp() override {
        auto scenario = nlohmann::json::parse(
            std::ifstream(Program::agentBundle() / "Contents/Resources/World/default.json"));
        scenario.erase("activity");
        scenario["loginItem"] = {{"requiresApproval", true}};
        const auto file = home.dir.path() / "world.json";
        std::ofstream(file) << scenario.dump();
        agent.setEnvironment("TW_WORLD", file.string());
        BothPrograms::SetUp();
    }
};

// "Start at login" waits for the user's OK; the user switches Tonwell on in System Settings › General ›
// Login Items, where the agent sent them, and the General pane follows within its re-read.
TEST_F(LoginItemAwaitingApproval, TheGeneralPaneFollowsTheApprovalInSystemSettings) {
    auto settings = openSettingsOn("General");
    ASSERT_TRUE(settings);
    auto login = control(*settings, "check box", "Start at login");
    ASSERT_TRUE(login) << settingsDump();
    ASSERT_TRUE(atspi->press(*login));
    const QString waiting = "Waiting for your OK in System Settings \u203a General \u203a Login Items.";
    ASSERT_TRUE(control(*settings, "label", waiting, 15s)) << settingsDump() << everything(home, {&agent});
    EXPECT_EQ(key("agent.launchAtLoginNeedsApproval"), PlistValue(true));

    // System Settings shows the login items a moment after the agent opened it there.
    const std::string approve = R"({"systemSettings": {"switch": "loginItem", "on": true}})";
    ASSERT_TRUE(runUntil([&] { return worldStep(home, approve) == 0; }, 15s)) << everything(home, {&agent});
    EXPECT_TRUE(runUntil([&] { return key("agent.launchAtLogin") == PlistValue(true); }, 3s))
        << everything(home, {&agent});
    EXPECT_TRUE(runUntil([&] { return !atspi->find(*settings, "label", waiting); }, 3s)) << settingsDump();
    EXPECT_TRUE(atspi->has(*login, State::checked)) << settingsDump();
    EXPECT_TRUE(control(*settings, "label", "So your headphones are always one click away."))
        << settingsDump();
}

} // namespace
} // namespace tw::programs
