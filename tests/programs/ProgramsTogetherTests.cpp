#include "AgentRun.h"
#include "AtSpi.h"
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

struct BothPrograms : AgentRun {
    std::unique_ptr<Desktop> desktop;
    std::unique_ptr<AtSpi> atspi;
    // A raw view of the commands on the bus.
    std::unique_ptr<SettingsPeer> bus;

    void SetUp() override {
        desktop = std::make_unique<Desktop>(QString::fromStdString((home.dir.path() / "run").string()));
        ASSERT_TRUE(desktop->ready()) << desktop->error().toStdString();
        atspi = std::make_unique<AtSpi>(desktop->accessibilityBus());
        bus = std::make_unique<SettingsPeer>();
        agent.showOn(*desktop);
        AgentRun::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        // The agent's paired list shows that it hears commands.
        ASSERT_TRUE(SettingsPeer::sendUntilHeard([&] { bus->send("listPaired"); },
                                                 [&] { return key("agent.paired").asArray() != nullptr; }))
            << everything(home, {&agent});
    }

    // The agent's tree on the accessibility bus.
    std::optional<AtSpi::Node> agentTree() {
        std::optional<AtSpi::Node> root;
        runUntil([&] { return (root = atspi->application(*agent.processId())).has_value(); }, 10s);
        return root;
    }

    // Whether the agent's menu-bar strip shows an item whose name starts with `name`.
    bool stripShows(const QString& name) {
        auto root = agentTree();
        if (!root)
            return false;
        for (const auto& item : atspi->all(*root, "filler"))
            if (atspi->name(item).startsWith(name))
                return true;
        return false;
    }

    // Asks the agent to open settings, as its panel's "Settings…" does, and returns the settings
    // program's tree once its window shows.
    std::optional<AtSpi::Node> openSettings() {
        bus->send("openSettings");
        return settingsWindow();
    }
    // The settings program's tree once its window shows.
    std::optional<AtSpi::Node> settingsWindow() {
        std::optional<AtSpi::Node> root;
        runUntil(
            [&] {
                auto pid = ownerProcess(settingsName);
                if (!pid)
                    return false;
                root = atspi->application(*pid);
                return root && atspi->window(*root, "Tonwell Settings").has_value();
            },
            40s);
        return root;
    }

    // The settings program's windows and what shows in them, for a failure message.
    std::string settingsDump() {
        auto pid = ownerProcess(settingsName);
        if (!pid)
            return "no settings program\n";
        auto root = atspi->application(*pid);
        if (!root)
            return "the settings program is not on the accessibility bus\n";
        std::string out;
        for (const auto& window : atspi->children(*root))
            out += "window \"" + atspi->name(window).toStdString() + "\" (" +
                   atspi->role(window).toStdString() +
                   (atspi->has(window, State::showing) ? ", showing" : "") + ")\n";
        return out + atspi->dump(*root).toStdString();
    }

    // Waits until a control with this role and name shows below `root`.
    std::optional<AtSpi::Node> control(const AtSpi::Node& root, const QString& role, const QString& name,
                                       std::chrono::milliseconds timeout = 30s) {
        std::optional<AtSpi::Node> found;
        runUntil([&] { return (found = atspi->find(root, role, name)).has_value(); }, timeout);
        return found;
    }

    // Picks a page in the sidebar and waits for its title above the pane.
    bool showPage(const AtSpi::Node& root, const QString& title) {
        auto item = control(root, "push button", title);
        return item && atspi->press(*item) && control(root, "label", title).has_value();
    }
    // Opens settings from the agent on this page; the settings program's tree, or none with the failure
    // told.
    std::optional<AtSpi::Node> openSettingsOn(const QString& page) {
        auto settings = openSettings();
        if (!settings) {
            ADD_FAILURE() << "no settings window\n" << settingsDump() << everything(home, {&agent});
            return std::nullopt;
        }
        if (!showPage(*settings, page)) {
            ADD_FAILURE() << "no page " << page.toStdString() << "\n" << settingsDump();
            return std::nullopt;
        }
        return settings;
    }
};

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
