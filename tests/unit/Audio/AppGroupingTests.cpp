/*
 * Checks AppGrouping's three ways of naming the app a process belongs to. The first reads the sets
 * of running and regular app bundle IDs from the workspace. The second, the parent rule, maps a
 * bundle ID to a running app whose ID is a dot-separated prefix of it. The third, owningApp, walks
 * up the process table toward a running app before falling back on the parent rule.
 */
#include "Core/Audio/AppGrouping.h"
#include "Platform/Sim/World.h"

#include <gtest/gtest.h>

using namespace tw;
using tw::sim::World;

namespace {

TEST(AppGrouping, RunningAppsAreRegularOrNonSystemAccessoryApps) {
    World world;
    world.launchApp("com.example.editor");
    world.launchApp("com.example.menubar", ActivationPolicy::accessory);
    world.launchApp("com.apple.controlcenter", ActivationPolicy::accessory);
    world.launchApp("com.example.daemon", ActivationPolicy::prohibited);
    // A running regular app with no bundle identifier is left out of both sets.
    world.workspace.addRunning({990, std::nullopt, ActivationPolicy::regular, "No Bundle", {}, {}});

    EXPECT_EQ(AppGrouping::runningAppIDs(world.workspace),
              (std::set<std::string>{"com.example.editor", "com.example.menubar"}));
    // Only regular apps count here, so the accessory menubar app drops out.
    EXPECT_EQ(AppGrouping::regularAppIDs(world.workspace), (std::set<std::string>{"com.example.editor"}));
}

TEST(AppGrouping, ParentRule) {
    struct Case {
        const char* id;
        std::set<std::string> running;
        const char* expected;
    };
    // Matching ignores case but needs whole dot-separated parts, so com.example.professional does
    // not fall under com.example.pro, and the result keeps the running ID's own spelling. WebKit
    // IDs go to Safari only when Safari runs and "WebKit" matches case exactly. An unmatched ID,
    // the empty one included, comes back unchanged.
    const Case cases[] = {
        {"com.example.browser", {"com.example.browser"}, "com.example.browser"},
        {"com.example.browser.audio", {"com.example.browser"}, "com.example.browser"},
        {"COM.Example.Browser.Audio", {"com.example.browser"}, "com.example.browser"},
        {"com.example.browser.audio", {"Com.Example.BROWSER"}, "Com.Example.BROWSER"},
        {"com.example.pro.renderer", {"com.example", "com.example.pro"}, "com.example.pro"},
        // The longest candidate is met first ("C" sorts before "c"), then a shorter one.
        {"com.example.pro.renderer", {"Com.Example.Pro", "com.example"}, "Com.Example.Pro"},
        // Equally long candidates: the first met wins.
        {"com.example.pro.renderer", {"com.example.pro", "Com.Example.Pro"}, "Com.Example.Pro"},
        {"com.example.professional", {"com.example.pro"}, "com.example.professional"},
        {"com.example.pro", {"com.example.pro.max"}, "com.example.pro"},
        {"com.apple.WebKit.GPU", {"com.apple.Safari"}, "com.apple.Safari"},
        {"com.apple.WebKit.WebContent", {"com.apple.Safari", "com.example.browser"}, "com.apple.Safari"},
        {"com.apple.WebKit.GPU", {"com.example.browser"}, "com.apple.WebKit.GPU"},
        {"com.apple.webkit.GPU", {"com.apple.Safari"}, "com.apple.webkit.GPU"},
        {"com.apple.WebKit.GPU", {"com.apple.WebKit"}, "com.apple.WebKit"},
        {"", {"com.example.browser"}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(AppGrouping::parent(c.id, c.running), c.expected);
    }
}

// An app with a chain of five processes below it: app → p1 → p2 → p3 → p4 → p5.
struct ParentWalk : testing::Test {
    World world;
    ProcessID app = world.launchApp("com.example.studio");
    std::vector<ProcessID> chain;
    std::set<std::string> running;

    // Each helper is started under the one before it. The running set is read only once, here, so
    // apps added later in a test are not in it.
    ParentWalk() {
        ProcessID parent = app;
        for (int i = 1; i <= 5; ++i) {
            parent = world.startHelper(parent, "org.other.worker");
            chain.push_back(parent);
        }
        running = AppGrouping::runningAppIDs(world.workspace);
    }
    std::string owner(ProcessID pid, const std::string& bundleID = "org.other.worker") {
        return AppGrouping::owningApp(world.workspace, world.processTable, pid, bundleID, running);
    }
};

TEST_F(ParentWalk, FindsTheRunningAppAtMostFourStepsUp) {
    for (int depth = 1; depth <= 5; ++depth) {
        SCOPED_TRACE(depth);
        // Depth 4 reaches the app in four steps up. Depth 5 would need a fifth step, so it falls
        // back on the prefix rule, which leaves org.other.worker as it is.
        EXPECT_EQ(owner(chain[depth - 1]), depth <= 4 ? "com.example.studio" : "org.other.worker");
    }
}

TEST_F(ParentWalk, StopsAtAFailedQueryOrAtLaunchdAndFallsBackToThePrefixRule) {
    world.processTable.failQuery(chain[0]);
    // The walk from chain[1] reaches chain[0], whose query fails, so it stops and the prefix rule
    // returns org.other.worker unchanged. With a com.example.studio.worker ID, the same failed
    // walk still resolves by prefix.
    EXPECT_EQ(owner(chain[1]), "org.other.worker");
    EXPECT_EQ(owner(chain[1], "com.example.studio.worker"), "com.example.studio");

    // The app itself sits under launchd: nothing above it is asked for.
    ProcessID loose = world.startHelper(1, "org.other.worker");
    int before = world.processTable.queryCount();
    EXPECT_EQ(owner(loose), "org.other.worker");
    // Exactly one query is made: the helper's parent is pid 1, and the walk stops there.
    EXPECT_EQ(world.processTable.queryCount(), before + 1);

    // A running bundle identifier wins before any walk.
    before = world.processTable.queryCount();
    EXPECT_EQ(owner(chain[4], "com.example.studio"), "com.example.studio");
    // No query is made at all.
    EXPECT_EQ(world.processTable.queryCount(), before);
}

TEST_F(ParentWalk, WalksPastParentsThatAreNotRunningApps) {
    // A prohibited app in the middle of the chain is passed over, not taken.
    world.workspace.addRunning(
        {chain[1], "com.example.agent", ActivationPolicy::prohibited, "Agent", {}, {}});
    // chain[3] is still four steps below the app, with the passed-over agent counted as one of
    // them, while chain[4] runs out of steps.
    EXPECT_EQ(owner(chain[3]), "com.example.studio");
    EXPECT_EQ(owner(chain[4]), "org.other.worker");
}

} // namespace
