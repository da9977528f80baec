/*
 * Checks that AppVolumePlan::entries groups audio processes into one entry per running app. The
 * expected result is sorted by identifier, holds the object IDs in ascending order and is flagged
 * when any member runs output.
 */
#include "Core/AppVolume/AppVolumePlan.h"

#include <gtest/gtest.h>

using namespace tw;
using Entry = AppVolumePlan::Entry;

namespace {

// Builds a process with only the fields entries reads: object, bundle and app identifiers, and the
// output flag.
AudioProcess process(AudioObjectID object, std::string bundleID, std::string appID, bool output = false) {
    AudioProcess p;
    p.object = object;
    p.bundleID = std::move(bundleID);
    p.appID = std::move(appID);
    p.runningOutput = output;
    return p;
}

TEST(AppVolumePlan, GroupsProcessesByTheAppThatOwnsThem) {
    const std::set<std::string> running{"com.example.browser", "com.example.radio", "com.apple.Safari",
                                        "com.apple.finder"};
    const std::vector<AudioProcess> processes{
        process(52, "com.example.radio", "com.example.radio"),
        process(61, "com.example.browser.audio", "com.example.browser", true),
        process(44, "com.example.browser", "com.example.browser"),
        // No owner worked out yet: the prefix rule and the web engine rule stand in.
        process(70, "COM.Example.Radio.Renderer", ""),
        process(71, "com.apple.WebKit.GPU", "", true),
        process(80, "", "com.example.radio", true),              // no bundle identifier
        process(81, "com.example.daemon", "com.example.daemon"), // not a running app
        process(82, "com.apple.finder", "com.apple.finder", true),
    };
    // The radio renderer joins the radio despite its case, and the web engine process joins
    // Safari. Processes 80, 81 and 82 are dropped: 80 has no bundle identifier, 81 is not a
    // running app and 82 is the excluded Finder. The radio is therefore not flagged as playing.
    auto entries = AppVolumePlan::entries(processes, running, {"com.apple.finder"});
    EXPECT_EQ(entries, (std::vector<Entry>{
                           {"com.apple.Safari", {71}, true},
                           {"com.example.browser", {44, 61}, true},
                           {"com.example.radio", {52, 70}, false},
                       }));
}

} // namespace
