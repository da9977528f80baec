/*
 * Drives the agent's Updates service against the simulated software-update framework, with the
 * public-key and feed entries set in the bundle's info. The key entry alone decides whether an
 * updater exists. The tests check which framework calls follow, what reaches the system log and at
 * which level, and how start, the automatic-install switch and checks behave with and without an
 * updater. A failed start, whether the framework refuses or a key or feed entry is bad, logs
 * exactly one error line, and the updater still answers checks afterwards.
 */
#include "Services/Updates.h"
#include "tests/support/AgentRig.h"

#include <gtest/gtest.h>

namespace tw::test {
namespace {

using Call = sim::SimSoftwareUpdates::Call;
using Level = SystemLog::Level;

// 32 bytes in Base64: 44 characters.
const std::string goodKey = "11qYAYKxCrfVS/7TyWQHOg7hcvPapiMlrwIaaPcHURo=";
const std::string feed = "https://updates.example.com/tonwell/feed.json";
const std::string offLine = "updates: off, no public key for the update framework in this build";

struct UpdatesRig : AgentRig {
    Updates& updates = s().updates;
    sim::SimSoftwareUpdates& framework = world.softwareUpdates;

    // A nullopt key leaves the public-key entry unset, which is the missing case; the feed entry
    // is set to the https address either way.
    explicit UpdatesRig(std::optional<PlistValue> key = goodKey) {
        if (key)
            bundle.setInfoValue(SoftwareUpdateFramework::publicKeyKey, *key);
        bundle.setInfoValue(SoftwareUpdateFramework::feedURLKey, feed);
    }
    std::vector<std::string> lines() const { return systemLog.messages(); }
};

// Only a string of exactly 44 characters turns updates on; every other entry logs the off line once and
// leaves the updater absent, so that its start, switch and check do nothing.
TEST(Updates, ThePublicKeyEntryDecidesOnceWhetherUpdatesAreOn) {
    struct Case {
        const char* name;
        std::optional<PlistValue> key;
        bool on;
    };
    // Length is counted in characters, not bytes. The last case is 42 plus two characters of two
    // bytes each, so 46 bytes in UTF-8, and it still turns updates on. The integer 44 and 44 bytes
    // of data stay off because they are not strings.
    const Case cases[] = {
        {"missing", std::nullopt, false},
        {"not a string", PlistValue(std::int64_t{44}), false},
        {"data", PlistValue(PlistData(44, 'A')), false},
        {"43 characters", goodKey.substr(0, 43), false},
        {"44 characters", goodKey, true},
        {"45 characters", goodKey + "A", false},
        {"44 characters, some of two bytes", std::string(42, 'A') + "éé", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UpdatesRig rig(c.key);
        // Asked twice on purpose: the off line is still logged only once, so the decision is not
        // made again on each call.
        EXPECT_EQ(rig.updates.updater() != nullptr, c.on);
        EXPECT_EQ(rig.updates.updater() != nullptr, c.on);
        if (c.on) {
            // The user driver is made before the updater, in that order, and gentle reminders are
            // requested.
            EXPECT_EQ(rig.framework.calls(), (std::vector{Call::makeStandardUserDriver, Call::makeUpdater}));
            EXPECT_EQ(rig.framework.gentleReminders(), true);
            EXPECT_TRUE(rig.lines().empty());
        } else {
            EXPECT_TRUE(rig.framework.calls().empty());
            EXPECT_EQ(rig.lines(), std::vector<std::string>{offLine});
            ASSERT_EQ(rig.systemLog.entries().size(), 1u);
            EXPECT_EQ(rig.systemLog.entries()[0].level, Level::info);
            // With no updater, start makes no framework call and logs nothing more, so the line
            // count stays at one.
            rig.updates.start();
            EXPECT_FALSE(rig.updates.installsAutomatically());
            EXPECT_TRUE(rig.framework.calls().empty());
            EXPECT_EQ(rig.lines().size(), 1u);
        }
    }
}

// Start logs the feed address at info level, and its last framework call is start.
TEST(Updates, StartLogsTheFeedItChecks) {
    UpdatesRig rig;
    rig.updates.start();
    EXPECT_EQ(rig.lines(), std::vector<std::string>{"updates: checking " + feed});
    EXPECT_EQ(rig.systemLog.entries()[0].level, Level::info);
    EXPECT_EQ(rig.framework.calls().back(), Call::start);
}

// A failed start logs one error line with the system's description; the updater stays for the panel.
TEST(Updates, AFailedStartLogsOneErrorAndKeepsTheUpdater) {
    struct Case {
        const char* name;
        std::function<void(UpdatesRig&)> arrange;
        std::string line;
    };
    // Two failures come from the framework and two from entries changed after the rig has set a
    // good key and feed. Start therefore reads the entries again rather than keeping what it saw
    // at first.
    const Case cases[] = {
        {"the framework refuses",
         [](UpdatesRig& rig) { rig.framework.failNextStart("The updater is already running."); },
         "updates: could not start: The updater is already running."},
        {"44 characters that are no Base64 key",
         [](UpdatesRig& rig) {
             rig.bundle.setInfoValue(SoftwareUpdateFramework::publicKeyKey, std::string(44, '*'));
         },
         "updates: could not start: The update signing key is not a Base64 Ed25519 public key."},
        {"a plain http feed",
         [](UpdatesRig& rig) {
             rig.bundle.setInfoValue(SoftwareUpdateFramework::feedURLKey,
                                     "http://updates.example.com/feed.json");
         },
         "updates: could not start: The update feed address is not an https address: "
         "http://updates.example.com/feed.json"},
        {"no feed", [](UpdatesRig& rig) { rig.bundle.setInfoValue(SoftwareUpdateFramework::feedURLKey, ""); },
         "updates: could not start: The update feed address is missing."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UpdatesRig rig;
        c.arrange(rig);
        rig.updates.start();
        ASSERT_EQ(rig.systemLog.entries().size(), 1u);
        EXPECT_EQ(rig.systemLog.entries()[0].message, c.line);
        EXPECT_EQ(rig.systemLog.entries()[0].level, Level::error);

        // The updater made for the good key survives the failed start, so a check from the panel
        // still reaches the framework.
        ASSERT_NE(rig.updates.updater(), nullptr);
        rig.updates.updater()->checkForUpdates();
        EXPECT_EQ(rig.framework.calls().back(), Call::checkForUpdates);
    }
}

// The switch is passed on as the framework's automatic downloads, and installsAutomatically reads
// it back; each change logs one line.
TEST(Updates, TheAutomaticInstallSwitchGoesToTheUpdaterAndIsLoggedEvenWithoutOne) {
    UpdatesRig rig;
    EXPECT_FALSE(rig.updates.installsAutomatically());
    rig.updates.setInstallsAutomatically(true);
    EXPECT_TRUE(rig.framework.automaticDownloads());
    EXPECT_TRUE(rig.updates.installsAutomatically());
    rig.updates.setInstallsAutomatically(false);
    EXPECT_FALSE(rig.framework.automaticDownloads());
    EXPECT_EQ(rig.lines(), (std::vector<std::string>{"updates: install automatically on",
                                                     "updates: install automatically off"}));

    // With updates off, the switch only logs: no framework call is made, and the getter stays
    // false.
    UpdatesRig off(std::nullopt);
    off.updates.setInstallsAutomatically(false);
    EXPECT_FALSE(off.updates.installsAutomatically());
    EXPECT_EQ(off.lines(), (std::vector<std::string>{offLine, "updates: install automatically off"}));
    EXPECT_TRUE(off.framework.calls().empty());
}

} // namespace
} // namespace tw::test
