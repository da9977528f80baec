#include "App/SettingsLauncher.h"
#include "tests/support/AgentRig.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tw::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr const char* settingsID = SettingsLauncher::bundleIdentifier;

// The agent in /Applications with its settings program inside it, installed where the launcher looks.
struct LauncherRig : AgentRig {
    const std::filesystem::path app = SettingsLauncher::url(bundle);
    SettingsLauncher launcher{machine};

    LauncherRig() {
        world.workspace.install({settingsID, "Tonwell Settings", app, std::nullopt});
        world.files.addItem(app / "Contents" / "MacOS" / "Tonwell Settings");
    }
    std::vector<ProcessID> copies() {
        std::vector<ProcessID> pids;
        for (const auto& a : world.workspace.runningApplications(settingsID))
            pids.push_back(a.pid);
        return pids;
    }
};

TEST(SettingsLauncher, OpensAFreshCopyAfterTheWaitWithTheGuideArgumentOnlyForTheGuide) {
    const struct {
        bool onboarding;
        std::vector<std::string> arguments;
    } cases[] = {{true, {"--onboarding"}}, {false, {}}};
    for (const auto& c : cases) {
        LauncherRig rig;
        rig.launcher.open(c.onboarding);
        rig.clock.advance(0.34);
        EXPECT_THAT(rig.world.workspace.opens(), IsEmpty());
        rig.clock.advance(0.01);
        ASSERT_EQ(rig.world.workspace.opens().size(), 1u);
        const auto& open = rig.world.workspace.opens()[0];
        EXPECT_DOUBLE_EQ(open.time, 0.35);
        EXPECT_EQ(open.url, "/Applications/Tonwell.app/Contents/Helpers/Tonwell Settings.app");
        EXPECT_TRUE(open.configuration.activates);
        EXPECT_TRUE(open.configuration.createsNewApplicationInstance);
        EXPECT_EQ(open.configuration.arguments, c.arguments);

        rig.clock.advance(sim::SimWorkspace::openSeconds);
        ASSERT_EQ(rig.copies().size(), 1u);
        EXPECT_EQ(rig.world.workspace.launchArguments(rig.copies()[0]), c.arguments);
        EXPECT_THAT(rig.systemLog.messages(), IsEmpty());
    }
}

// The running copy is asked to quit at once and the new one opens once it has gone (its bus name with it),
// at the earliest 0.35 s later; one that stays is logged after a bounded wait and the new one opens beside
// it. A second opening in quick succession replaces the first new copy.
TEST(SettingsLauncher, TheNewCopyOpensOnceTheOldOneHasGone) {
    const struct {
        const char* name;
        double quitSeconds;
        bool refuses;
        double opensAt;
        std::vector<std::string> log;
    } cases[] = {
        {"quits at once", 0.1, false, 0.35, {}},
        {"quits late", 1.0, false, 1.05, {}},
        {"never quits",
         0,
         true,
         0.35 + SettingsLauncher::longestWait,
         {"settings app still running after the request to quit; opening another"}},
    };
    for (const auto& c : cases) {
        LauncherRig rig;
        auto old = rig.world.launchApp(settingsID);
        rig.world.workspace.scriptQuit(settingsID, c.quitSeconds, c.refuses);
        rig.launcher.open(false);
        ASSERT_EQ(rig.world.workspace.terminations().size(), 1u) << c.name;
        EXPECT_EQ(rig.world.workspace.terminations()[0].pid, old) << c.name;
        EXPECT_DOUBLE_EQ(rig.world.workspace.terminations()[0].time, 0.0) << c.name;
        rig.clock.advance(c.opensAt - 0.01);
        EXPECT_THAT(rig.world.workspace.opens(), IsEmpty()) << c.name;
        rig.clock.advance(0.02);
        ASSERT_EQ(rig.world.workspace.opens().size(), 1u) << c.name;
        EXPECT_NEAR(rig.world.workspace.opens()[0].time, c.opensAt, 1e-9) << c.name;
        EXPECT_EQ(rig.systemLog.messages(), c.log) << c.name;
        rig.clock.advance(sim::SimWorkspace::openSeconds);
        EXPECT_EQ(rig.copies().size(), c.refuses ? 2u : 1u) << c.name;
    }

    LauncherRig rig;
    rig.launcher.open(false);
    rig.clock.advance(0.35 + sim::SimWorkspace::openSeconds);
    ASSERT_EQ(rig.copies().size(), 1u);
    auto first = rig.copies()[0];
    rig.world.workspace.scriptQuit(settingsID, sim::SimWorkspace::quitSeconds);
    rig.launcher.open(true);
    rig.clock.advance(0.35 + sim::SimWorkspace::quitSeconds + SettingsLauncher::recheck +
                      sim::SimWorkspace::openSeconds);
    ASSERT_EQ(rig.world.workspace.terminations().size(), 1u);
    EXPECT_EQ(rig.world.workspace.terminations()[0].pid, first);
    ASSERT_EQ(rig.copies().size(), 1u);
    EXPECT_EQ(rig.world.workspace.launchArguments(rig.copies()[0]), std::vector<std::string>{"--onboarding"});
}

// An impatient user: opens in quick succession start one copy, in the mode of the last open, whether they
// come while the launcher waits or while the copy of an earlier open is still starting.
TEST(SettingsLauncher, ABurstOfOpensStartsOneCopyInTheModeOfTheLast) {
    LauncherRig rig;
    rig.launcher.open(false);
    rig.clock.advance(0.1);
    rig.launcher.open(true);
    rig.clock.advance(0.1);
    rig.launcher.open(false);
    rig.clock.advance(0.34);
    EXPECT_THAT(rig.world.workspace.opens(), IsEmpty());
    rig.clock.advance(0.01);
    ASSERT_EQ(rig.world.workspace.opens().size(), 1u);
    EXPECT_THAT(rig.world.workspace.opens()[0].configuration.arguments, IsEmpty());

    // Still starting, so not yet running: it is asked to quit once it runs, and the guide opens after it.
    rig.clock.advance(0.5);
    rig.launcher.open(true);
    rig.clock.advance(sim::SimWorkspace::openSeconds);
    ASSERT_EQ(rig.world.workspace.terminations().size(), 1u);
    rig.clock.advance(sim::SimWorkspace::openSeconds);
    ASSERT_EQ(rig.world.workspace.opens().size(), 2u);
    ASSERT_EQ(rig.copies().size(), 1u);
    EXPECT_EQ(rig.world.workspace.launchArguments(rig.copies()[0]), std::vector<std::string>{"--onboarding"});
    EXPECT_THAT(rig.systemLog.messages(), IsEmpty());
}

TEST(SettingsLauncher, FailuresAreOnlyLogged) {
    {
        AgentRig rig; // no settings program in the bundle
        SettingsLauncher launcher(rig.machine);
        rig.world.launchApp(settingsID);
        launcher.open(true);
        rig.clock.advance(5);
        EXPECT_THAT(rig.world.workspace.opens(), IsEmpty());
        EXPECT_THAT(rig.world.workspace.terminations(), IsEmpty());
        EXPECT_EQ(rig.world.workspace.runningApplications(settingsID).size(), 1u);
        EXPECT_THAT(rig.systemLog.messages(),
                    ElementsAre("settings app missing at /Applications/Tonwell.app/Contents/Helpers/Tonwell "
                                "Settings.app"));
    }
    {
        LauncherRig rig;
        rig.world.workspace.scriptOpen(settingsID, 0.5, "The application is damaged.");
        rig.launcher.open(false);
        rig.clock.advance(1);
        EXPECT_THAT(rig.copies(), IsEmpty());
        EXPECT_THAT(rig.systemLog.messages(),
                    ElementsAre("could not open settings: The application is damaged."));
    }
}

} // namespace
} // namespace tw::test
