#include "ProgramHarness.h"

#include <QCoreApplication>
#include <csignal>
#include <gtest/gtest.h>

namespace tw::programs {
namespace {

const std::string kAgentName = "com.marbleford.tonwell";
const std::string kBuds = "4c-87-5d-1a-22-e0"; // paired in the default scenario, not saved

// The agent running on its default scenario, for one test.
struct AgentRun : ::testing::Test {
    Home home;
    Program agent{home, Program::agentPath()};
    Expected expected;

    void SetUp() override {
        ASSERT_TRUE(agent.startAndWaitForName(kAgentName)) << everything(home, {&agent});
    }
    void TearDown() override {
        if (agent.running()) {
            EXPECT_EQ(agent.stop(SIGTERM), 0) << everything(home, {&agent});
        }
        auto unexpected = unexpectedLines(home, {&agent}, expected);
        EXPECT_TRUE(unexpected.empty()) << unexpected.front() << "\n" << everything(home, {&agent});
    }

    PlistValue key(const std::string& name) {
        auto settings = home.settings();
        auto it = settings.find(name);
        return it == settings.end() ? PlistValue("<absent>") : it->second;
    }
    std::string phase(const std::string& address) {
        auto value = key("agent.bluetooth");
        auto dict = value.asDictionary();
        if (!dict || !dict->count(address))
            return "<none>";
        auto text = dict->at(address).asString();
        return text ? *text : "<not a string>";
    }
};

TEST_F(AgentRun, StartsWithItsLineAndStopsOnSigtermWithStatusZero) {
    EXPECT_EQ(agent.stop(SIGTERM), 0);
    EXPECT_NE(home.log().find(" INFO Tonwell "), std::string::npos) << home.log();
    EXPECT_NE(home.log().find(" started on macOS "), std::string::npos) << home.log();
}

// The agent with the default scenario's earbuds saved, as the welcome guide leaves them.
struct SavedEarbudsRun : AgentRun {
    void SetUp() override {
        home.saveDevices(R"([{"address": "4C:87:5D:1A:22:E0", "name": "Pebble Buds", "icon": "earbuds"}])");
        AgentRun::SetUp();
    }
};

// A peer greets the agent as the settings program does, toggles the saved earbuds and sees the phase and
// the battery change in the settings file; the world is steered through tonwell-world.
TEST_F(SavedEarbudsRun, APeerTogglesAHeadphoneAndSeesItsPhaseAndBatteryPublished) {
    SettingsPeer peer;
    // The first status the agent writes comes after it listens for commands.
    ASSERT_TRUE(runUntil([&] { return key("agent.bluetoothAccess").asString() != nullptr; }))
        << everything(home, {&agent});
    peer.send("onboardingVisible", {{"value", true}});
    peer.send("publish");
    ASSERT_TRUE(runUntil([&] { return key("agent.paired").asArray() != nullptr; }))
        << everything(home, {&agent});
    EXPECT_EQ(key("agent.paired").asArray()->size(), 2u);
    ASSERT_TRUE(runUntil([&] { return peer.statusSignals() > 0; }));

    ASSERT_EQ(worldStep(home, R"({"battery": {"address": "4C:87:5D:1A:22:E0", "left": 80, "right": 70}})"),
              0);
    peer.send("toggle:" + kBuds);
    ASSERT_TRUE(runUntil([&] { return phase(kBuds) == "connected"; })) << phase(kBuds) << "\n"
                                                                       << everything(home, {&agent});
    // The battery is read 3 s after the connect.
    ASSERT_TRUE(runUntil(
        [&] {
            return key("agent.battery").asDictionary() && key("agent.battery").asDictionary()->count(kBuds);
        },
        15s))
        << everything(home, {&agent});
    EXPECT_EQ(key("agent.battery").asDictionary()->at(kBuds),
              PlistValue(PlistArray{std::int64_t(80), std::int64_t(70), std::int64_t(-1), std::int64_t(-1)}));

    // The headphone drops on its own: the phase follows.
    ASSERT_EQ(worldStep(home, R"({"drop": "4C:87:5D:1A:22:E0"})"), 0);
    EXPECT_TRUE(runUntil([&] { return phase(kBuds) == "disconnected"; })) << phase(kBuds);
}

TEST_F(AgentRun, PublishWithNothingChangedWritesNothingAndMalformedAddressesAreRefused) {
    SettingsPeer peer;
    peer.send("publish");
    ASSERT_TRUE(runUntil([&] { return key("agent.bluetoothAccess").asString() != nullptr; }));
    // Let the start-up settle (the input pinner reacts to the default scenario), then look again.
    runUntil([] { return false; }, 3s);
    auto before = home.settings();
    int seen = peer.statusSignals();

    peer.send("publish");
    peer.send("toggle:zz-zz");
    peer.send("toggle:aa-bb-cc-dd-ee-99");
    peer.send("toggle", {{"address", "not an address"}});
    runUntil([] { return false; }, 2s);
    EXPECT_EQ(peer.statusSignals(), seen);
    EXPECT_EQ(home.settings(), before);
    auto log = home.log();
    std::size_t refusals = 0;
    for (auto at = log.find("toggle of an unknown or malformed address ignored"); at != std::string::npos;
         at = log.find("toggle of an unknown or malformed address ignored", at + 1))
        ++refusals;
    EXPECT_EQ(refusals, 3u) << log;
}

TEST_F(AgentRun, AMalformedWorldStepIsRefusedWithItsReason) {
    EXPECT_EQ(worldStep(home, R"({"fly": true})"), 1);
    EXPECT_EQ(worldStep(home, "not json"), 1);
}

} // namespace
} // namespace tw::programs

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
