#include "AgentRun.h"
#include "AtSpi.h"
#include "BothPrograms.h"
#include "Desktop.h"
#include "ProgramHarness.h"

#include <algorithm>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>

// Both real programs on one simulated Mac, the agent's, shown on a display of the test's own; the settings
// program is used from outside, through the accessibility bus, as a user with a screen reader does.
namespace tw::programs {
namespace {

using State = AtSpi::State;

// A variable of a process's environment, read from /proc.
std::string environmentOf(unsigned pid, const std::string& name) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/environ", std::ios::binary);
    for (std::string entry; std::getline(in, entry, '\0');)
        if (entry.starts_with(name + "="))
            return entry.substr(name.size() + 1);
    return {};
}

// The agent with the default scenario's earbuds saved, as the welcome guide leaves them.
struct SavedEarbuds : BothPrograms {
    void SetUp() override {
        initialSettings["devices"] = savedEarbuds();
        BothPrograms::SetUp();
    }
};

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

} // namespace
} // namespace tw::programs

namespace tw::programs {
namespace {

// A user's first start: the agent opens the welcome guide, with Bluetooth turned off for it.
struct FirstStart : BothPrograms {
    void SetUp() override {
        initialSettings.clear();
        BothPrograms::SetUp();
    }

    // The program's tree once its window with this title shows.
    std::optional<AtSpi::Node> shownWindow(unsigned pid, const QString& title) {
        std::optional<AtSpi::Node> root;
        runUntil(
            [&] {
                root = atspi->application(pid);
                return root && atspi->window(*root, title).has_value();
            },
            40s);
        return root;
    }
    // Presses the control once it shows; false when it never did or would not be pressed.
    bool pressWhenShown(const AtSpi::Node& root, const QString& role, const QString& name,
                        std::chrono::milliseconds timeout = 30s) {
        auto found = control(root, role, name, timeout);
        return found && atspi->press(*found);
    }
    // The command words on the bus since `from`.
    std::vector<std::string> sentSince(std::size_t from) {
        return std::vector(bus->commands().begin() + long(from), bus->commands().end());
    }
};

// The whole guide, as a user with a screen reader takes it: Bluetooth allowed in System Settings, a
// headphone picked and connected, music quality kept, media keys on with the agent switched on in the
// Accessibility list, and done.
TEST_F(FirstStart, TheWholeGuideLeavesTheHeadphoneInTheMenuBar) {
    ASSERT_EQ(worldStep(home, R"({"bluetoothPermission": "denied"})"), 0);
    ASSERT_TRUE(runUntil([&] { return key("agent.bluetoothAccess") == PlistValue("denied"); }))
        << everything(home, {&agent});
    ASSERT_TRUE(runUntil([] { return ownerProcess(settingsName).has_value(); }))
        << everything(home, {&agent});
    const unsigned settingsPid = *ownerProcess(settingsName);
    auto guide = shownWindow(settingsPid, "Welcome to Tonwell");
    ASSERT_TRUE(guide) << settingsDump() << everything(home, {&agent});
    auto agentRoot = agentTree();
    ASSERT_TRUE(agentRoot);
    auto systemSettingsDump = [&] { return atspi->dump(*agentRoot).toStdString(); };

    // Welcome; then Bluetooth, allowed in System Settings.
    ASSERT_TRUE(pressWhenShown(*guide, "push button", "Get started")) << settingsDump();
    ASSERT_TRUE(pressWhenShown(*guide, "push button", "Open Settings")) << settingsDump();
    ASSERT_TRUE(shownWindow(*agent.processId(), "System Settings")) << systemSettingsDump();
    ASSERT_TRUE(pressWhenShown(*agentRoot, "check box", "Tonwell")) << systemSettingsDump();
    ASSERT_TRUE(runUntil([&] { return key("agent.bluetoothAccess") == PlistValue("allowed"); }))
        << systemSettingsDump() << everything(home, {&agent});

    // The paired list comes by itself; the earbuds picked and connected.
    ASSERT_TRUE(pressWhenShown(*guide, "check box", "Use Pebble Buds with Tonwell")) << settingsDump();
    ASSERT_TRUE(pressWhenShown(*guide, "push button", "Connect")) << settingsDump();
    ASSERT_TRUE(control(*guide, "push button", "Disconnect", 30s))
        << settingsDump() << everything(home, {&agent});
    ASSERT_TRUE(pressWhenShown(*guide, "push button", "Continue")) << settingsDump();

    // Music quality kept as it is.
    auto keep = control(*guide, "check box", "Keep music quality");
    ASSERT_TRUE(keep) << settingsDump();
    EXPECT_TRUE(atspi->has(*keep, State::checked));
    ASSERT_TRUE(pressWhenShown(*guide, "push button", "Continue")) << settingsDump();

    // Media keys: the guide steps aside for System Settings, where the agent is dropped on the
    // Accessibility list (by the simulated Mac's own drop, as a drag between the two programs would end)
    // and switched on; the guide comes back.
    ASSERT_TRUE(pressWhenShown(*guide, "push button", "Turn On Media Keys")) << settingsDump();
    ASSERT_TRUE(runUntil([&] { return !atspi->window(*guide, "Welcome to Tonwell"); })) << settingsDump();
    ASSERT_TRUE(control(*agentRoot, "list", "Accessibility")) << systemSettingsDump();
    ASSERT_EQ(
        worldStep(home, R"({"systemSettings": {"drop": ")" + Program::agentBundle().string() + R"("}})"), 0);
    ASSERT_TRUE(pressWhenShown(*agentRoot, "check box", "Tonwell")) << systemSettingsDump();
    ASSERT_TRUE(runUntil([&] { return key("agent.accessibility") == PlistValue(true); }))
        << systemSettingsDump() << everything(home, {&agent});
    ASSERT_TRUE(shownWindow(settingsPid, "Welcome to Tonwell")) << settingsDump();
    ASSERT_TRUE(pressWhenShown(*guide, "push button", "Continue")) << settingsDump();

    // Done: the guide is recorded, the agent re-reads, and hears the guide has gone.
    const std::size_t beforeDone = bus->commands().size();
    ASSERT_TRUE(pressWhenShown(*guide, "push button", "Done")) << settingsDump();
    ASSERT_TRUE(runUntil([] { return !nameOwned(settingsName); })) << settingsDump();
    EXPECT_EQ(key("onboardingDone"), PlistValue(true));
    const auto sent = sentSince(beforeDone);
    const auto reload = std::ranges::find(sent, "reload");
    EXPECT_EQ(sent.front(), "setLaunchAtLogin") << testing::PrintToString(sent);
    EXPECT_NE(reload, sent.end()) << testing::PrintToString(sent);
    EXPECT_NE(std::find(reload, sent.end(), "onboardingVisible"), sent.end()) << testing::PrintToString(sent);
    EXPECT_TRUE(runUntil([&] {
        return home.log().find("command: onboardingVisible false") != std::string::npos;
    })) << home.log();
    EXPECT_TRUE(runUntil([&] { return stripShows("Pebble Buds, Connected"); }, 15s))
        << atspi->dump(*agentTree()).toStdString();
    EXPECT_EQ(key("mediaKeys.enabled"), PlistValue(true));
}

} // namespace
} // namespace tw::programs
