#include "AtSpi.h"
#include "Desktop.h"
#include "ProgramHarness.h"

#include <algorithm>
#include <csignal>
#include <gtest/gtest.h>
#include <iostream>
#include <memory>

// Both real programs on one simulated Mac, the agent's, shown on a display of the test's own; the settings
// program is used from outside, through the accessibility bus, as a user with a screen reader does.
namespace tw::programs {
namespace {

using State = AtSpi::State;

struct BothPrograms : ::testing::Test {
    Home home;
    std::unique_ptr<Desktop> desktop;
    std::unique_ptr<AtSpi> atspi;
    // A raw view of the commands on the bus.
    std::unique_ptr<SettingsPeer> bus;
    Program agent{home, Program::agentPath()};
    Expected expected;
    PlistDictionary initialSettings{{"onboardingDone", true}};

    void SetUp() override {
        home.saveSettings(initialSettings);
        desktop = std::make_unique<Desktop>(QString::fromStdString((home.dir.path() / "run").string()));
        ASSERT_TRUE(desktop->ready()) << desktop->error().toStdString();
        atspi = std::make_unique<AtSpi>(desktop->accessibilityBus());
        bus = std::make_unique<SettingsPeer>();
        agent.showOn(*desktop);
        ASSERT_TRUE(agent.startAndWaitForName(agentName)) << everything(home, {&agent});
        // The agent subscribes to commands as it starts, but the bus may take the subscription in a moment
        // later: ask for its paired list until the answer shows that it hears commands.
        ASSERT_TRUE(runUntil([&] {
            const PlistValue paired = key("agent.paired");
            if (paired.asArray())
                return true;
            bus->send("listPaired");
            runUntil([] { return false; }, 200ms);
            return false;
        })) << everything(home, {&agent});
    }
    void TearDown() override {
        EXPECT_TRUE(endOwnerOf(settingsName)) << "the settings program did not quit when asked";
        if (agent.running()) {
            EXPECT_EQ(agent.stop(SIGTERM), 0) << everything(home, {&agent});
        }
        endOwnerOf(settingsName);
        auto unexpected = unexpectedLines(home, {&agent}, expected);
        EXPECT_TRUE(unexpected.empty()) << unexpected.front() << "\n" << everything(home, {&agent});
        if (HasFailure())
            std::cerr << everything(home, {&agent});
    }

    PlistValue key(const std::string& name) {
        auto settings = home.settings();
        auto it = settings.find(name);
        return it == settings.end() ? PlistValue("<absent>") : it->second;
    }
    std::string pinStatus() {
        const PlistValue value = key("agent.pinStatus");
        const std::string* text = value.asString();
        return text ? *text : "<not a string>";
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
};

// The agent with the default scenario's earbuds saved, as the welcome guide leaves them.
struct SavedEarbuds : BothPrograms {
    void SetUp() override {
        initialSettings["devices"] =
            Home::devices(R"([{"address": "4C:87:5D:1A:22:E0", "name": "Pebble Buds", "icon": "earbuds"}])");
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
    auto settings = openSettings();
    ASSERT_TRUE(settings) << settingsDump() << everything(home, {&agent});
    ASSERT_TRUE(showPage(*settings, "Media Keys")) << settingsDump();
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
    auto root = agentTree();
    ASSERT_TRUE(root) << everything(home, {&agent});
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
