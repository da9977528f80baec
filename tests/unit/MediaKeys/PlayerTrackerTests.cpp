/*
 * Tests how PlayerTracker orders media players. Each update passes the full set of bundle ids
 * playing now, and ids that newly start move to the front of history. target returns the
 * front-most id still playing; failing that, the front-most id in the given running set; failing
 * both, none. The table covers ties within one update, ids that never count, quitting and
 * restarting, and a second test checks the twenty-entry cap on history.
 */
#include "Core/MediaKeys/PlayerTracker.h"

#include <gtest/gtest.h>

using namespace tw;

namespace {

const std::string music = "com.apple.Music";
const std::string spotify = "com.spotify.client";
const std::string browser = "com.example.browser";
using Ids = std::set<std::string>;
using History = std::vector<std::string>;

// Each case feeds a sequence of updates, then asks for the target with the given running apps.
TEST(PlayerTracker, OrderingRules) {
    struct Case {
        const char* name;
        std::vector<Ids> updates;
        Ids running;
        History history;
        std::optional<std::string> target;
    };
    // A batch is ordered by std::string comparison: "com.apple.Music" sorts below
    // "com.spotify.client", and 'Z' (0x5A) sorts below 'a' (0x61), so the larger id of each pair
    // ends up at the front of history.
    const Case cases[] = {
        {"a later start wins while both play",
         {{spotify}, {spotify, music}},
         {spotify, music},
         {music, spotify},
         music},
        {"the one still playing wins over a newer one that stopped",
         {{spotify}, {spotify, music}, {spotify}},
         {spotify, music},
         {music, spotify},
         spotify},
        {"one batch goes in front in descending order", {{music, spotify}}, {}, {spotify, music}, spotify},
        {"capitals sort before small letters",
         {{"com.example.Zed", "com.example.alpha"}},
         {},
         {"com.example.alpha", "com.example.Zed"},
         "com.example.alpha"},
        {"a meeting app never counts", {{spotify}, {spotify, "us.zoom.xos"}}, {}, {spotify}, spotify},
        {"system sound makers never count",
         {{"com.apple.finder", "com.apple.controlcenter", "com.apple.Siri"}},
         {"com.apple.finder"},
         {},
         std::nullopt},
        {"nothing plays: the most recent still running wins",
         {{music}, {browser}, {}},
         {music, browser},
         {browser, music},
         browser},
        {"an app that quit is skipped", {{music}, {browser}, {}}, {music}, {browser, music}, music},
        {"nothing playing or running gives none", {{music}, {}}, {spotify}, {music}, std::nullopt},
        {"an app that starts again moves back to the front, once",
         {{music}, {spotify}, {}, {music}},
         {},
         {music, spotify},
         music},
        {"an app that keeps playing does not move",
         {{music}, {music, spotify}, {music, spotify}, {music}},
         {},
         {spotify, music},
         music},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh tracker per case keeps one case's history from leaking into the next.
        PlayerTracker tracker;
        for (const auto& u : c.updates)
            tracker.update(u);
        EXPECT_EQ(tracker.history(), c.history);
        EXPECT_EQ(tracker.target(c.running), c.target);
    }
}

TEST(PlayerTracker, HistoryKeepsTheTwentyMostRecentStarts) {
    PlayerTracker tracker;
    // Twenty-one single starts, app100 through app120, exceed the cap of twenty, so the oldest,
    // app100, is pushed out and app101 is left at the back.
    for (int i = 0; i < 21; ++i)
        tracker.update({"com.example.app" + std::to_string(100 + i)});
    ASSERT_EQ(tracker.history().size(), 20u);
    EXPECT_EQ(tracker.history().front(), "com.example.app120");
    EXPECT_EQ(tracker.history().back(), "com.example.app101");
    EXPECT_EQ(tracker.target({"com.example.app100"}), "com.example.app120"); // still playing
    // The empty update stops app120 from playing, so target falls back to history, and the running
    // app100 is no longer in it.
    tracker.update({});
    EXPECT_EQ(tracker.target({"com.example.app100"}), std::nullopt); // dropped out
}

} // namespace
