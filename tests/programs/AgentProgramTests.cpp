#include "AgentRun.h"
#include "ProgramHarness.h"

#include <csignal>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace tw::programs {
namespace {

const std::string kBuds = "4c-87-5d-1a-22-e0"; // paired in the default scenario, not saved

std::size_t count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

TEST_F(AgentRun, StartsWithItsLineAndStopsOnSigtermWithStatusZero) {
    EXPECT_EQ(agent.stop(SIGTERM), 0);
    EXPECT_NE(home.log().find(" INFO Tonwell "), std::string::npos) << home.log();
    EXPECT_NE(home.log().find(" started on macOS "), std::string::npos) << home.log();
    EXPECT_FALSE(nameOwned(settingsName)); // the guide was done: nothing opened
}

// The libraries of updates and problem reports stay unloaded until one of them is used: starting the
// agent does not pay for them.
TEST_F(AgentRun, StartsWithoutTheNetworkLibraries) {
    ASSERT_TRUE(runUntil([&] { return key("agent.bluetoothAccess").asString() != nullptr; }));
    auto pid = ownerProcess(agentName);
    ASSERT_TRUE(pid);
    const std::string mapped = host::readProcFile("/proc/" + std::to_string(*pid) + "/maps").value_or("");
    ASSERT_NE(mapped.find("libQt6Core"), std::string::npos) << mapped;
    for (const char* library : {"libQt6Network", "libzip", "libcrypto", "libtonwell-network"})
        EXPECT_EQ(mapped.find(library), std::string::npos) << library;
}

// A user opens the agent again while it runs with its icon hidden: the second copy hands over and ends,
// the first shows its icon again (the setting, read from the file) and opens the settings program (the
// program's name, taken on the bus) without the guide.
struct HiddenIconRun : AgentRun {
    void SetUp() override {
        initialSettings["hideMenuIcon"] = true;
        AgentRun::SetUp();
    }
};

TEST_F(HiddenIconRun, ASecondStartReopensTheFirstAndEndsWithStatusZero) {
    ASSERT_TRUE(runUntil([&] { return key("agent.bluetoothAccess").asString() != nullptr; }));
    Program second(home, Program::agentPath());
    EXPECT_EQ(second.run(), 0) << everything(home, {&agent, &second});
    EXPECT_TRUE(agent.running());

    ASSERT_TRUE(runUntil([] { return nameOwned(settingsName); })) << everything(home, {&agent, &second});
    auto settingsProgram = ownerProcess(settingsName);
    ASSERT_TRUE(settingsProgram);
    EXPECT_EQ(argumentsOf(*settingsProgram), std::vector<std::string>{});
    EXPECT_TRUE(runUntil([&] { return key("hideMenuIcon") == PlistValue(false); }))
        << everything(home, {&agent});
    // The second copy started nothing and said nothing.
    EXPECT_EQ(count(home.log(), " started on macOS "), 1u) << home.log();
    EXPECT_EQ(second.standardOutput(), "");
    auto unexpected = unexpectedLines(home, {&second});
    EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

// A user's very first start opens the settings program with its welcome guide.
struct FirstLaunch : AgentRun {
    void SetUp() override {
        initialSettings.clear();
        AgentRun::SetUp();
    }
};

TEST_F(FirstLaunch, OpensTheWelcomeGuide) {
    ASSERT_TRUE(runUntil([] { return nameOwned(settingsName); })) << everything(home, {&agent});
    auto settingsProgram = ownerProcess(settingsName);
    ASSERT_TRUE(settingsProgram);
    EXPECT_EQ(argumentsOf(*settingsProgram), std::vector<std::string>{"--onboarding"});
}

// "--diagnose" anywhere on the command line: the text on standard output and status 0, and nothing else:
// no bus name taken (as the bus daemon announces owners), no log, no settings written.
TEST(AgentDiagnosis, PrintsTheTextAndStartsNothing) {
    Home home;
    NameWatch watch(agentName);
    Program diagnosis(home, Program::agentPath(), {"first", "--diagnose", "last"});
    ASSERT_EQ(diagnosis.run(), 0) << diagnosis.standardError();
    auto text = diagnosis.standardOutput();
    EXPECT_TRUE(text.starts_with("Tonwell ")) << text;
    for (const char* line :
         {" on macOS ", "\n\nAudio devices:\n", "\nPreferred mic: ", "\n\nAudio processes:\n",
          "\nIn a call: false\n", "\n\nBattery entries in the I/O Registry: ["})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    EXPECT_TRUE(text.ends_with("\nAccessibility trusted: true\n") ||
                text.ends_with("\nAccessibility trusted: false\n"))
        << text;
    EXPECT_EQ(diagnosis.standardError(), "");

    runUntil([] { return false; }, 200ms); // the daemon's announcements arrive in order, before this
    EXPECT_EQ(watch.registrations(), 0);
    EXPECT_FALSE(std::filesystem::exists(home.logFile()));
    EXPECT_FALSE(std::filesystem::exists(home.settingsFile()));
    EXPECT_FALSE(nameOwned(settingsName));
}

// The agent with the default scenario's earbuds saved, as the welcome guide leaves them.
struct SavedEarbudsRun : AgentRun {
    void SetUp() override {
        initialSettings["devices"] = savedEarbuds();
        AgentRun::SetUp();
    }
    // Greets the agent as the settings program does, until it publishes the paired headphones.
    bool greet(SettingsPeer& peer) {
        return SettingsPeer::sendUntilHeard(
            [&] {
                peer.send("onboardingVisible", {{"value", true}});
                peer.send("publish");
            },
            [&] { return key("agent.paired").asArray() != nullptr; });
    }
};

// A peer greets the agent as the settings program does, toggles the saved earbuds and sees the phase and
// the battery change in the settings file; the world is steered through tonwell-world.
TEST_F(SavedEarbudsRun, APeerTogglesAHeadphoneAndSeesItsPhaseAndBatteryPublished) {
    SettingsPeer peer;
    // The agent is up: its first status is written.
    ASSERT_TRUE(runUntil([&] { return key("agent.bluetoothAccess").asString() != nullptr; }))
        << everything(home, {&agent});
    ASSERT_TRUE(greet(peer)) << everything(home, {&agent});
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
    EXPECT_EQ(count(home.log(), "toggle of an unknown or malformed address ignored"), 3u) << home.log();
}

TEST_F(AgentRun, AMalformedWorldStepIsRefusedWithItsReason) {
    EXPECT_EQ(worldStep(home, R"({"fly": true})"), 1);
    EXPECT_EQ(worldStep(home, "not json"), 1);
}

// A refusal is read from tonwell-world's standard error, which holds its own line and nothing else, also
// as it ends just after the refusal came. On one processor, a few at a time, its threads take turns
// there, so a line printed by what is still under way as it ends shows in about one run of five.
TEST_F(AgentRun, ARefusedStepLeavesOnlyTheToolsOwnLineOnStandardError) {
    const std::string deep = std::string(32000, '[') + std::string(32000, ']');
    for (int round = 0; round < 12; ++round) {
        std::vector<std::unique_ptr<Program>> commands;
        for (int i = 0; i < 4; ++i) {
            commands.push_back(std::make_unique<Program>(home, Program::worldCommandPath(),
                                                         QStringList{QString::fromStdString(deep)}));
            commands.back()->runOnOneProcessor();
            commands.back()->start();
        }
        for (auto& command : commands) {
            ASSERT_EQ(command->wait(), 1) << command->standardError();
            ASSERT_NE(command->standardError().find(
                          "tonwell-world: world step: lists and objects nested more than"),
                      std::string::npos)
                << command->standardError();
            ASSERT_EQ(foreignLines(*command), std::vector<std::string>()) << "round " << round << ":\n"
                                                                          << command->standardError();
        }
    }
}

// Quitting while a serial queue's work is under way on the simulated Mac: the work ends before what it
// reads goes, and so does what it handed back to the main queue, so the agent quits cleanly (the sanitizer
// build reports any read of freed memory on standard error). The earbuds open slowly and leave their
// battery to a slow system profiler; Music, whose volume is set, builds its tap when it plays; the
// player answers its scripts slowly.
struct QuitDuringWork : SavedEarbudsRun, ::testing::WithParamInterface<const char*> {
    void SetUp() override {
        const auto scenario = home.dir.path() / "world.json";
        std::ofstream(scenario) << R"({
          "audioDevices": [{"uid": "BuiltInSpeakerDevice", "name": "MacBook Pro Speakers", "transport": "bltn",
                            "outputStreams": 1}],
          "defaults": {"output": "BuiltInSpeakerDevice", "systemOutput": "BuiltInSpeakerDevice"},
          "headphones": [{"address": "4C:87:5D:1A:22:E0", "name": "Pebble Buds", "connectSeconds": 5,
                          "battery": {"left": 80, "right": 70, "registry": false}}],
          "systemProfiler": {"seconds": 5},
          "apps": [{"bundleID": "com.apple.Music", "name": "Music", "path": "/System/Applications/Music.app",
                    "running": true}],
          "players": [{"bundleID": "com.apple.Music", "state": "paused", "slowness": 5}],
          "accessibility": {"trusted": true}
        })";
        agent.setEnvironment("TW_WORLD", scenario.string());
        initialSettings["appVolumes"] =
            Home::devices(R"({"com.apple.Music": {"gain": 0.5, "muted": false}})");
        initialSettings["mediaKeys.enabled"] = true;
        SavedEarbudsRun::SetUp();
    }
};

TEST_P(QuitDuringWork, EndsTheWorkBeforeWhatItTouches) {
    const std::string queue = GetParam();
    auto pid = ownerProcess(agentName);
    ASSERT_TRUE(pid);
    SettingsPeer peer;
    ASSERT_TRUE(runUntil([&] { return key("agent.bluetoothAccess").asString() != nullptr; }));
    if (queue == "taps") {
        ASSERT_EQ(worldStep(home, R"({"play": "com.apple.Music"})"), 0);
    } else if (queue == "players") {
        ASSERT_TRUE(runUntil([&] { return key("agent.mediaKeys") == PlistValue("running"); }, 20s))
            << everything(home, {&agent});
        ASSERT_EQ(worldStep(home, R"({"mediaKey": "play"})"), 0);
    } else {
        // A toggle counts once the agent knows the paired headphones, which it tells a settings program.
        ASSERT_TRUE(greet(peer)) << everything(home, {&agent});
        peer.send("toggle:" + kBuds);
    }
    // The battery is read 3 s after the connect, and the registry lacks it.
    if (queue == "battery") {
        ASSERT_TRUE(runUntil([&] { return phase(kBuds) == "connected"; })) << everything(home, {&agent});
    }
    ASSERT_TRUE(runUntil([&] { return threadSleeps(*pid, queue); }, 15s)) << everything(home, {&agent});

    EXPECT_TRUE(endOwnerOf(agentName));
    EXPECT_EQ(agent.wait(), 0) << everything(home, {&agent});
}

INSTANTIATE_TEST_SUITE_P(Queues, QuitDuringWork,
                         ::testing::Values("bluetooth", "battery", "taps", "players"));

} // namespace
} // namespace tw::programs
