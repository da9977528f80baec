#include "BothPrograms.h"

#include <algorithm>
#include <csignal>
#include <gtest/gtest.h>
#include <iostream>
#include <memory>

// A user's first start, from a home that has never seen Tonwell through the welcome guide's last step, and
// the start after it.
namespace tw::programs {
namespace {

using State = AtSpi::State;

const std::string startedLine = " started on macOS ";

// No settings file: the agent opens the welcome guide itself. The agent of a later start, when the test
// makes one, is ended and checked with the first.
struct FirstStart : BothPrograms {
    std::unique_ptr<Program> next;

    void SetUp() override {
        initialSettings.clear();
        BothPrograms::SetUp();
    }
    void TearDown() override {
        if (next) {
            EXPECT_TRUE(endOwnerOf(settingsName)) << "the settings program did not quit when asked";
            if (next->running()) {
                EXPECT_EQ(next->stop(SIGTERM), 0) << everything(home, {next.get()});
            }
            auto unexpected = unexpectedLines(home, {next.get()}, expected);
            EXPECT_TRUE(unexpected.empty()) << unexpected.front();
            if (HasFailure())
                std::cerr << "--- the agent of the second start ---\n" << next->standardError();
        }
        BothPrograms::TearDown();
    }
};

// The whole guide, as a user with a screen reader takes it: Bluetooth allowed in System Settings, a
// headphone picked and connected, music quality kept, media keys on with the agent switched on in the
// Accessibility list, and done. The agent runs on with its icons, and its next start leaves the guide
// closed.
TEST_F(FirstStart, TheWholeGuideLeavesTheHeadphoneInTheMenuBarAndTheNextStartWithoutIt) {
    ASSERT_EQ(worldStep(home, R"({"bluetoothPermission": "denied"})"), 0);
    ASSERT_TRUE(runUntil([&] { return key("agent.bluetoothAccess") == PlistValue("denied"); }))
        << everything(home, {&agent});
    ASSERT_TRUE(runUntil([] { return ownerProcess(settingsName).has_value(); }))
        << everything(home, {&agent});
    const unsigned settingsPid = *ownerProcess(settingsName);
    EXPECT_EQ(argumentsOf(settingsPid), std::vector<std::string>{"--onboarding"});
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
    // The agent runs on with its own icon and the earbuds'.
    EXPECT_TRUE(runUntil([&] { return stripShows("Pebble Buds, Connected") && stripShows("Tonwell"); }, 15s))
        << atspi->dump(*agentTree()).toStdString();
    EXPECT_TRUE(agent.running());
    EXPECT_EQ(key("mediaKeys.enabled"), PlistValue(true));

    // The next start, quit as a user quits it and opened again.
    ASSERT_TRUE(endOwnerOf(agentName)) << everything(home, {&agent});
    EXPECT_EQ(agent.wait(), 0) << everything(home, {&agent});
    EXPECT_EQ(key("onboardingDone"), PlistValue(true));
    NameWatch settingsTaken(settingsName);
    const std::size_t logBefore = home.log().size();
    next = std::make_unique<Program>(home, Program::agentPath());
    next->showOn(*desktop);
    ASSERT_TRUE(next->startAndWaitForName(agentName)) << everything(home, {next.get()});
    ASSERT_TRUE(runUntil([&] { return home.log().find(startedLine, logBefore) != std::string::npos; }, 10s))
        << home.log();
    // It decided on the guide before its start line. Opened again by the user now, the agent opens the
    // settings window: had it opened the guide as it started, that would have come first.
    Program reopen(home, Program::agentPath());
    EXPECT_EQ(reopen.run(), 0) << everything(home, {next.get(), &reopen});
    auto settings = settingsWindow();
    ASSERT_TRUE(settings) << settingsDump() << everything(home, {next.get()});
    EXPECT_EQ(argumentsOf(*ownerProcess(settingsName)), std::vector<std::string>{});
    EXPECT_FALSE(atspi->window(*settings, "Welcome to Tonwell")) << settingsDump();
    EXPECT_EQ(settingsTaken.registrations(), 1);
    // A new simulated Mac, where the earbuds have not connected yet.
    EXPECT_TRUE(
        runUntil([&] { return stripShows("Pebble Buds, Not connected") && stripShows("Tonwell"); }, 15s))
        << atspi->dump(*agentTree()).toStdString();
    auto unexpected = unexpectedLines(home, {&reopen});
    EXPECT_TRUE(unexpected.empty()) << unexpected.front();
}

} // namespace
} // namespace tw::programs
