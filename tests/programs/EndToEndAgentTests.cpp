#include "AgentRun.h"
#include "AtSpi.h"
#include "Desktop.h"
#include "ProgramHarness.h"

#include <algorithm>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>

// The agent as a user meets it, on a display of the test's own: the simulated Mac steered through
// tonwell-world, the user's input given through the accessibility bus or, where only a pointer will do, the
// X server's test extension; what the Mac did is read from its World, from outside.
namespace tw::programs {
namespace {

using State = AtSpi::State;

const std::string buds = "4C:87:5D:1A:22:E0";
const std::string budsKey = "4c-87-5d-1a-22-e0";
const std::string budsOutput = "4c-87-5d-1a-22-e0:output";
const std::string budsInput = "4c-87-5d-1a-22-e0:input";
const std::string speakers = "BuiltInSpeakerDevice";
const std::string microphone = "BuiltInMicrophoneDevice";

// The agent with the earbuds saved, shown on a desktop of the test's own.
struct UserOfTheAgent : AgentRun {
    std::unique_ptr<Desktop> desktop;
    std::unique_ptr<AtSpi> atspi;
    // The saved earbuds' options, as the "devices" JSON holds them.
    std::string budsOptions;

    void SetUp() override {
        desktop = std::make_unique<Desktop>(QString::fromStdString((home.dir.path() / "run").string()));
        ASSERT_TRUE(desktop->ready()) << desktop->error().toStdString();
        atspi = std::make_unique<AtSpi>(desktop->accessibilityBus());
        agent.showOn(*desktop);
        // The default Mac without the browser that starts playing 20 s in: only what a scenario plays is
        // heard, however slowly it runs.
        auto scenario = nlohmann::json::parse(
            std::ifstream(Program::agentBundle() / "Contents/Resources/World/default.json"));
        scenario.erase("activity");
        const auto quiet = home.dir.path() / "world.json";
        std::ofstream(quiet) << scenario.dump();
        agent.setEnvironment("TW_WORLD", quiet.string());
        initialSettings["devices"] =
            Home::devices(R"([{"address": ")" + buds + R"(", "name": "Pebble Buds", "icon": "earbuds")" +
                          budsOptions + "}]");
        AgentRun::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(runUntil([&] { return key("agent.bluetoothAccess").asString() != nullptr; }))
            << everything(home, {&agent});
    }

    // The agent's tree on the accessibility bus.
    std::optional<AtSpi::Node> agentTree() {
        std::optional<AtSpi::Node> root;
        runUntil([&] { return (root = atspi->application(*agent.processId())).has_value(); }, 10s);
        return root;
    }
    // Waits until a control with this role and name shows in the agent's tree.
    std::optional<AtSpi::Node> control(const QString& role, const QString& name,
                                       std::chrono::milliseconds timeout = 30s) {
        std::optional<AtSpi::Node> found;
        runUntil(
            [&] {
                auto root = agentTree();
                return root && (found = atspi->find(*root, role, name)).has_value();
            },
            timeout);
        return found;
    }
    // What a screen reader reads of the earbuds' item in the menu bar: "Pebble Buds, …".
    QString budsItem() {
        auto root = agentTree();
        if (!root)
            return {};
        for (const auto& item : atspi->all(*root, "filler"))
            if (atspi->name(item).startsWith("Pebble Buds"))
                return atspi->name(item);
        return {};
    }
    // Clicks the strip's item with this name: the strip's items take a pointer's click only.
    bool clickItem(const QString& name) {
        auto item = control("filler", name);
        return item && desktop->click(atspi->extents(*item).center());
    }
    std::string dump() {
        auto root = agentTree();
        return root ? atspi->dump(*root).toStdString() : std::string("the agent is not on the bus\n");
    }

    // One value of what the World shows from outside; null when it is not there.
    static nlohmann::json seen(const std::string& name) {
        auto observation = worldObservation();
        return observation.is_object() && observation.contains(name) ? observation[name] : nullptr;
    }
    static bool seenIs(const std::string& name, const nlohmann::json& value) { return seen(name) == value; }
    std::string world() { return worldObservation().dump() + "\n" + everything(home, {&agent}); }
};

// One click on the earbuds' icon connects them and the Mac plays through them; a second click disconnects
// them and the sound goes back to the speakers.
TEST_F(UserOfTheAgent, TheIconConnectsTheHeadphoneAsTheOutputAndASecondClickDisconnectsIt) {
    ASSERT_TRUE(clickItem("Pebble Buds, Not connected")) << dump();
    EXPECT_TRUE(runUntil([&] { return budsItem() == "Pebble Buds, Connected"; }, 20s))
        << budsItem().toStdString() << "\n"
        << dump();
    EXPECT_TRUE(runUntil([&] { return seenIs("defaultOutput", budsOutput); }, 20s)) << world();

    ASSERT_TRUE(clickItem("Pebble Buds, Connected")) << dump();
    EXPECT_TRUE(runUntil([&] { return budsItem() == "Pebble Buds, Not connected"; }, 20s))
        << budsItem().toStdString() << "\n"
        << dump();
    EXPECT_TRUE(runUntil([&] { return seenIs("defaultOutput", speakers); }, 20s)) << world();
    EXPECT_EQ(phase(budsKey), "disconnected");
}

// While a meeting app records, the headset microphone the Mac gave is left alone; once the call has
// ended, the input goes back to the Mac's microphone and the earbuds keep playing in music quality.
TEST_F(UserOfTheAgent, ACallGetsTheHeadsetMicAndMusicQualityComesBackAfter) {
    ASSERT_EQ(worldStep(home, R"({"record": "us.zoom.xos"})"), 0);
    ASSERT_TRUE(runUntil([&] { return key("agent.inCall") == PlistValue(true); }, 20s)) << world();
    // The earbuds join the call: the Mac makes them the output and their microphone the input.
    ASSERT_EQ(worldStep(home, R"({"connect": ")" + buds + R"("})"), 0);
    ASSERT_TRUE(runUntil([&] { return seenIs("defaultInput", budsInput); }, 20s)) << world();
    EXPECT_TRUE(runUntil([&] { return pinStatus() == "releasedForCall"; }, 20s)) << world();
    EXPECT_EQ(seen("defaultInput"), budsInput) << world();
    EXPECT_EQ(home.log().find("pinned input"), std::string::npos) << home.log();

    ASSERT_EQ(worldStep(home, R"({"stopRecording": "us.zoom.xos"})"), 0);
    EXPECT_TRUE(runUntil([&] { return seenIs("defaultInput", microphone); }, 20s)) << world();
    EXPECT_TRUE(runUntil([&] { return pinStatus() == "pinned:MacBook Pro Microphone"; }, 20s)) << world();
    EXPECT_EQ(key("agent.inCall"), PlistValue(false));
    EXPECT_EQ(seen("defaultOutput"), budsOutput) << world();
}

// Media keys on and the agent trusted for Accessibility.
struct MediaKeysUser : UserOfTheAgent {
    void SetUp() override {
        initialSettings["mediaKeys.enabled"] = true;
        UserOfTheAgent::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_EQ(worldStep(home, R"({"accessibility": true})"), 0);
        ASSERT_TRUE(runUntil([&] { return key("agent.mediaKeys") == PlistValue("running"); }, 20s))
            << world();
    }
};

// Two players play, one after the other: the play key goes to the one that played last.
TEST_F(MediaKeysUser, ThePlayKeyGoesToThePlayerThatPlayedLast) {
    ASSERT_EQ(worldStep(home, R"({"play": "com.apple.Music"})"), 0);
    ASSERT_TRUE(runUntil([&] { return key("agent.mediaKeysTarget") == PlistValue("com.apple.Music"); }, 20s))
        << world();
    ASSERT_EQ(worldStep(home, R"({"play": "com.spotify.client"})"), 0);
    ASSERT_TRUE(
        runUntil([&] { return key("agent.mediaKeysTarget") == PlistValue("com.spotify.client"); }, 20s))
        << world();

    ASSERT_EQ(worldStep(home, R"({"mediaKey": "play"})"), 0);
    auto scripts = [] {
        auto sent = seen("scripts");
        return sent.is_array() ? sent.get<std::vector<std::string>>() : std::vector<std::string>{};
    };
    ASSERT_TRUE(runUntil([&] { return !scripts().empty(); }, 20s)) << world();
    for (const auto& script : scripts())
        EXPECT_TRUE(script.starts_with(R"(tell application id "com.spotify.client")")) << script;
}

// Music plays on the speakers; the user halves its volume, then mutes it, in the status panel.
TEST_F(UserOfTheAgent, AnAppsVolumeIsHalvedAndMutedFromThePanel) {
    ASSERT_EQ(worldStep(home, R"({"play": "com.apple.Music"})"), 0);
    ASSERT_TRUE(runUntil([&] { return seenIs("heard", 0.5); }, 20s)) << world();
    ASSERT_TRUE(runUntil([&] {
        const PlistValue apps = key("agent.volumeApps");
        return apps.asArray() && std::ranges::count(*apps.asArray(), PlistValue("com.apple.Music")) > 0;
    })) << world();

    ASSERT_TRUE(clickItem("Tonwell")) << dump();
    auto slider = control("slider", "Volume of Music");
    ASSERT_TRUE(slider) << dump();
    EXPECT_EQ(atspi->value(*slider), 1.0);
    ASSERT_TRUE(atspi->setValue(*slider, 0.5));
    EXPECT_TRUE(runUntil([&] { return seenIs("heard", 0.25); }, 20s)) << world();
    EXPECT_EQ(atspi->value(*slider), 0.5);

    auto mute = control("push button", "Mute Music");
    ASSERT_TRUE(mute) << dump();
    ASSERT_TRUE(atspi->press(*mute));
    EXPECT_TRUE(runUntil([&] { return seenIs("heard", 0.0); }, 20s)) << world();
    EXPECT_TRUE(control("push button", "Unmute Music", 10s)) << dump();
    EXPECT_FALSE(atspi->has(*slider, State::enabled)) << dump();
}

// "Disconnect before the Mac sleeps" and "Connect after it wakes" on, as the Headphones pane saves them.
struct ConnectAfterWake : UserOfTheAgent {
    void SetUp() override {
        budsOptions = R"(, "connectOnWake": true, "disconnectOnSleep": true)";
        UserOfTheAgent::SetUp();
    }
};

// The earbuds are let go for sleep and connected again after the Mac wakes, as its output again.
TEST_F(ConnectAfterWake, TheHeadphoneConnectsAgainAfterTheMacWakes) {
    ASSERT_TRUE(clickItem("Pebble Buds, Not connected")) << dump();
    ASSERT_TRUE(runUntil([&] { return seenIs("defaultOutput", budsOutput); }, 20s)) << world();

    ASSERT_EQ(worldStep(home, R"({"sleep": true})"), 0);
    EXPECT_TRUE(runUntil([&] { return phase(budsKey) == "disconnected"; }, 20s)) << world();
    EXPECT_TRUE(runUntil([&] { return seenIs("defaultOutput", speakers); }, 20s)) << world();

    ASSERT_EQ(worldStep(home, R"({"wake": true})"), 0);
    EXPECT_TRUE(runUntil([&] { return budsItem() == "Pebble Buds, Connected"; }, 30s))
        << budsItem().toStdString() << "\n"
        << dump();
    EXPECT_TRUE(runUntil([&] { return seenIs("defaultOutput", budsOutput); }, 20s)) << world();
}

// The earbuds drop their link on their own: the icon and the output follow; they come back on their own,
// and the icon follows again.
TEST_F(UserOfTheAgent, AHeadphoneThatDropsAndComesBackIsFollowed) {
    ASSERT_TRUE(clickItem("Pebble Buds, Not connected")) << dump();
    ASSERT_TRUE(runUntil([&] { return seenIs("defaultOutput", budsOutput); }, 20s)) << world();

    ASSERT_EQ(worldStep(home, R"({"drop": ")" + buds + R"("})"), 0);
    EXPECT_TRUE(runUntil([&] { return budsItem() == "Pebble Buds, Not connected"; }, 20s))
        << budsItem().toStdString() << "\n"
        << dump();
    EXPECT_TRUE(runUntil([&] { return seenIs("defaultOutput", speakers); }, 20s)) << world();

    ASSERT_EQ(worldStep(home, R"({"connect": ")" + buds + R"("})"), 0);
    EXPECT_TRUE(runUntil([&] { return budsItem() == "Pebble Buds, Connected"; }, 20s))
        << budsItem().toStdString() << "\n"
        << dump();
    EXPECT_TRUE(runUntil([&] { return seenIs("defaultOutput", budsOutput); }, 20s)) << world();
    EXPECT_EQ(phase(budsKey), "connected");
}

} // namespace
} // namespace tw::programs
