/*
 * Tests OwnProgramsWorkspace, which joins two SimWorkspaces: one holding the agent's own programs,
 * picked out by the bundle ids it is given, and one standing for the rest of the machine.
 * Running-app lists merge the other apps from mac with the own ids from own. A pid lookup asks mac
 * first. Each terminate goes to the side the app came from. An open goes to own only when the
 * path, once normalized, lies inside kBundle.
 */
#include "Platform/OwnProgramsWorkspace.h"
#include "Platform/Sim/SimWorkspace.h"
#include "Platform/Sim/VirtualClock.h"

#include <gtest/gtest.h>

namespace tw::test {
namespace {

const std::string kSettings = "com.marbleford.tonwell.settings";
const std::filesystem::path kBundle = "/opt/Tonwell.app";

// Builds a RunningApplication with only its pid and bundle id set, for comparisons.
RunningApplication app(ProcessID pid, std::string id) {
    RunningApplication a;
    a.pid = pid;
    a.bundleIdentifier = std::move(id);
    return a;
}

// Our programs on one simulated workspace standing for this machine, the rest on another.
struct Split {
    sim::VirtualClock clock;
    sim::SimWorkspace own{clock};
    sim::SimWorkspace mac{clock};
    OwnProgramsWorkspace workspace{own, mac, {kSettings}, kBundle};
};

TEST(OwnProgramsWorkspace, ListsTheMacsAppsThenOursEachFromTheWorkspaceThatKnowsIt) {
    Split s;
    s.mac.addRunning(app(40, "com.spotify.client"));
    s.mac.addRunning(app(41, kSettings)); // a stale simulated copy is not ours
    s.own.addRunning(app(40, kSettings));
    s.own.addRunning(app(42, "org.example.unrelated"));

    // mac's copy of kSettings and own's unrelated app are both dropped, leaving kSpotify's app
    // from mac followed by kSettings from own.
    auto all = s.workspace.runningApplications();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0], app(40, "com.spotify.client"));
    EXPECT_EQ(all[1], app(40, kSettings));
    EXPECT_EQ(s.workspace.runningApplications(kSettings).size(), 1u);
    // A process id the simulated Mac knows is its own app, even where a real one has the same number.
    EXPECT_EQ(s.workspace.runningApplication(40), app(40, "com.spotify.client"));
    // Pid 41 is mac's filtered copy of kSettings and pid 42 is own's unrelated app, so neither is
    // found.
    EXPECT_EQ(s.workspace.runningApplication(41), std::nullopt);
    EXPECT_EQ(s.workspace.runningApplication(42), std::nullopt);

    EXPECT_TRUE(s.workspace.terminate(app(40, kSettings)));
    EXPECT_TRUE(s.workspace.terminate(app(40, "com.spotify.client")));
    // Each terminate reaches only the workspace the app came from.
    ASSERT_EQ(s.own.terminations().size(), 1u);
    ASSERT_EQ(s.mac.terminations().size(), 1u);
}

TEST(OwnProgramsWorkspace, OpensBundlesInsideTheAgentsOwnAndTheRestOnTheMac) {
    Split s;
    const struct {
        std::filesystem::path url;
        bool ours;
    } cases[] = {
        {kBundle / "Contents/Helpers/Tonwell Settings.app", true},
        {"/opt/Tonwell.app/Contents/../Contents/Helpers/X.app", true},
        {"/opt/Tonwell.app2/Contents/Helpers/X.app", false},
        {"/opt/Other.app/../Tonwell.app.x", false},
        {"/Applications/Spotify.app", false},
    };
    for (const auto& c : cases) {
        auto own = s.own.opens().size();
        auto mac = s.mac.opens().size();
        s.workspace.openApplication(c.url, {}, [](const auto&, const auto&) {});
        EXPECT_EQ(s.own.opens().size(), own + (c.ours ? 1 : 0)) << c.url;
        EXPECT_EQ(s.mac.opens().size(), mac + (c.ours ? 0 : 1)) << c.url;
    }

    // URL opens go to mac, while file viewer selections go to own.
    s.workspace.openURL("x-apple.systempreferences:com.apple.preference.security?Privacy_Bluetooth");
    s.workspace.activateFileViewerSelecting({"/home/me/report.zip"});
    EXPECT_EQ(s.mac.openedURLs().size(), 1u);
    EXPECT_TRUE(s.own.openedURLs().empty());
    EXPECT_EQ(s.own.fileViewerSelections().size(), 1u);
    EXPECT_TRUE(s.mac.fileViewerSelections().empty());
}

} // namespace
} // namespace tw::test
