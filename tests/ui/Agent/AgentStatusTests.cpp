/*
 * Checks `AgentStatus`, which links the agent's services to the settings program. `publish` writes
 * "agent." keys to the store and announces them under the status name. `listen` handles command
 * words posted under the command name. `StatusRig` builds on `AgentRig` with Bluetooth allowed and
 * two headphones paired, of which only "Buds" is connected and saved. It also has a peer endpoint
 * that counts announcements and callbacks that count manager starts, refreshes and settings
 * openings. Each test sends a command through the peer, runs the timers that are due and reads
 * back store keys, phases and counters.
 */
#include "App/AgentStatus.h"
#include "Shared/Shared.h"
#include "tests/support/AgentRig.h"

#include <gtest/gtest.h>

namespace tw::test {
namespace {

using Auth = BluetoothAuthorization;
// The colon form, as given by the simulated radio. `kBudsKey` is the lower-case, dash-separated
// form used as a key in published dictionaries and in phase lookups.
const std::string kBuds = "AA:BB:CC:DD:EE:01";
const std::string kBudsKey = "aa-bb-cc-dd-ee-01";
// Paired but never saved.
const std::string kOther = "AA:BB:CC:DD:EE:02";

// The agent's status link on the simulated Mac, with a peer on the bus that behaves as the settings
// program does: it sends commands and counts the status notifications it receives.
struct StatusRig : AgentRig {
    AgentStatus status;
    // A second endpoint on the same bus, playing the settings program.
    std::unique_ptr<DistributedNotificationCenter> peer = bus.endpoint(clock);
    // Holds the token from `observe` for the rig's lifetime.
    ObserverTokenPtr statusSeen;
    int announcements = 0;
    int refreshes = 0;
    int started = 0;
    std::vector<bool> openedSettings;

    // The buds are marked connected before pairing. Only the buds go into the saved devices.
    StatusRig() {
        world.bluetooth.setAuthorization(Auth::allowedAlways);
        auto buds = sim::SimBluetooth::quickHeadphone(kBuds, "Buds");
        buds.connected = true;
        world.bluetooth.pair(buds);
        world.bluetooth.pair(sim::SimBluetooth::quickHeadphone(kOther, "Other"));
        DeviceSetting d;
        d.address = kBuds;
        d.name = "Buds";
        settings.setDevices({d});
        statusSeen =
            peer->observe(Shared::statusName, [this](const DistributedNotification&) { ++announcements; });
        // The callbacks count manager starts, record whether each settings opening asked for the
        // guide, and count refreshes.
        status.listen(
            s(), [this] { ++started; }, [this](bool guide) { openedSettings.push_back(guide); },
            [this] { ++refreshes; });
    }

    // Runs the due timers right after posting, so the command has been handled before the caller's
    // checks. Without a word, the notification carries no word.
    void send(std::optional<std::string> word, PlistDictionary info = {}) {
        peer->post({Shared::commandName, std::move(word), std::move(info)});
        clock.runDue();
    }
    // Returns "<absent>" for a missing key, so a missing key is not confused with an empty string.
    PlistValue key(const std::string& k) { return store.object(k).value_or(PlistValue("<absent>")); }
};

TEST(AgentStatus, PublishWritesOnlyWhatChangedAndAnnouncesOncePerChangeSet) {
    StatusRig rig;
    AgentStatus::publish(rig.s());
    rig.clock.runDue();
    // The first publish writes every key, including an empty Bluetooth dictionary while no phase
    // exists, and posts one announcement.
    EXPECT_EQ(rig.announcements, 1);
    EXPECT_EQ(rig.key("agent.bluetoothAccess"), PlistValue("allowed"));
    EXPECT_EQ(rig.key("agent.pinStatus"), PlistValue("off"));
    EXPECT_EQ(rig.key("agent.mediaKeys"), PlistValue("off"));
    EXPECT_EQ(rig.key("agent.mediaKeysTarget"), PlistValue(""));
    EXPECT_EQ(rig.key("agent.volumeProblem"), PlistValue("none"));
    EXPECT_EQ(rig.key("agent.bluetooth"), PlistValue(PlistDictionary{}));

    // Nothing changed: no write, no notification.
    int writes = rig.store.writeCount();
    AgentStatus::publish(rig.s());
    rig.clock.runDue();
    EXPECT_EQ(rig.store.writeCount(), writes);
    EXPECT_EQ(rig.announcements, 1);

    // One phase change rewrites only "agent.bluetooth".
    rig.s().bluetooth.toggle(kBuds);
    AgentStatus::publish(rig.s());
    rig.clock.runDue();
    EXPECT_EQ(rig.store.writeCount(), writes + 1);
    EXPECT_EQ(rig.announcements, 2);
    EXPECT_EQ(rig.key("agent.bluetooth"), PlistValue(PlistDictionary{{kBudsKey, "connecting"}}));
}

TEST(AgentStatus, BatteryHoldsFreshReadingsOnlyWithMissingValuesAsMinusOne) {
    StatusRig rig;
    // Only the second value, 70, is known. It is published as [-1, 70, -1, -1], with -1 for each
    // missing value.
    rig.world.setBattery(kBuds, {std::nullopt, 70, std::nullopt, std::nullopt, true});
    rig.s().battery.refresh({{kBuds, "Buds"}});
    rig.clock.advance(1.0);
    AgentStatus::publish(rig.s());
    EXPECT_EQ(rig.key("agent.battery"),
              PlistValue(PlistDictionary{{kBudsKey, PlistArray{std::int64_t(-1), std::int64_t(70),
                                                               std::int64_t(-1), std::int64_t(-1)}}}));

    // After 600 more seconds the reading is no longer fresh, and the battery dictionary is
    // published empty.
    rig.clock.advance(600.0);
    AgentStatus::publish(rig.s());
    EXPECT_EQ(rig.key("agent.battery"), PlistValue(PlistDictionary{}));
}

TEST(AgentStatus, DescribesPinStatusAndVolumeProblemInTheirWireForms) {
    using C = InputPinnerStatus::Case;
    // Plain cases give their bare name. `pinned` and `refused` add ":" and the device name.
    // `failed` wraps its message in quotes, escaping quotes, backslashes and newlines.
    EXPECT_EQ(AgentStatus::describe(InputPinnerStatus(C::fighting)), "fighting");
    EXPECT_EQ(AgentStatus::describe(InputPinnerStatus(C::releasedForCall)), "releasedForCall");
    EXPECT_EQ(AgentStatus::describe(InputPinnerStatus::pinned("MacBook Mic")), "pinned:MacBook Mic");
    EXPECT_EQ(AgentStatus::describe(InputPinnerStatus::refused("MacBook Mic")), "refused:MacBook Mic");

    using P = AppVolumeController::Problem;
    EXPECT_EQ(AgentStatus::describe(P::none()), "none");
    EXPECT_EQ(AgentStatus::describe(P::needsPermission()), "needsPermission");
    EXPECT_EQ(AgentStatus::describe(P::failed("Could not \"tap\" C:\\x\n")),
              R"(failed("Could not \"tap\" C:\\x\n"))");
}

// Every command, known or not, with or without a word, ends with one refresh and one publish.
TEST(AgentStatus, EveryCommandEndsWithOneRefreshAndOnePublish) {
    // Covers a missing word, known words, an unknown word and a toggle with a malformed address,
    // each in a fresh rig.
    const std::vector<std::optional<std::string>> words = {
        std::nullopt, "publish", "reload", "listPaired", "toggle", "tryAgain", "unknownWord", "toggle:zz"};
    for (const auto& word : words) {
        StatusRig rig;
        rig.send(word);
        EXPECT_EQ(rig.refreshes, 1) << word.value_or("<none>");
        // The publish ran: the status keys are there.
        EXPECT_EQ(rig.key("agent.bluetoothAccess"), PlistValue("allowed")) << word.value_or("<none>");
        // A second "publish" with nothing changed writes nothing.
        int writes = rig.store.writeCount();
        int seen = rig.announcements;
        rig.send("publish");
        EXPECT_EQ(rig.store.writeCount(), writes) << word.value_or("<none>");
        EXPECT_EQ(rig.announcements, seen) << word.value_or("<none>");
    }
}

TEST(AgentStatus, ToggleAcceptsOnlyWellFormedAddressesOfSavedOrPairedHeadphones) {
    struct Case {
        std::string word;
        PlistDictionary info;
        std::optional<std::string> toggled; // the phase key that appears
    };
    // The prefix form takes the address after "toggle:" in either colon or dash form. The plain
    // word reads a string "address" from the info, and a non-string value is ignored. Either way
    // the address must be well formed and belong to a saved or paired headphone.
    const std::vector<Case> cases = {
        {"toggle:" + kBudsKey, {}, kBudsKey},
        {"toggle:aa:bb:cc:dd:ee:02", {}, "aa-bb-cc-dd-ee-02"}, // paired, not saved
        {"toggle:aa-bb-cc-dd-ee-99", {}, std::nullopt},        // well formed, unknown
        {"toggle:not an address", {}, std::nullopt},
        {"toggle:", {}, std::nullopt},
        {"toggle", {{"address", kBuds}}, kBudsKey},
        {"toggle", {{"address", "11:22:33:44:55:66"}}, std::nullopt},
        {"toggle", {{"address", true}}, std::nullopt},
        {"toggle", {}, std::nullopt},
    };
    for (const auto& c : cases) {
        StatusRig rig;
        rig.send(c.word, c.info);
        if (c.toggled) {
            // `phase(key)` is set only for a toggled device. `phase()` lists every phase, so it is
            // empty when nothing was toggled.
            EXPECT_TRUE(rig.s().bluetooth.phase(*c.toggled)) << c.word;
        } else {
            EXPECT_TRUE(rig.s().bluetooth.phase().empty()) << c.word;
            EXPECT_EQ(rig.key("agent.bluetooth"), PlistValue(PlistDictionary{})) << c.word;
        }
    }
}

TEST(AgentStatus, ToggleWithPrefixActsWithoutWaitingForPermissionOrStartingTheManager) {
    StatusRig rig;
    // Even with permission not yet decided, the prefix form toggles at once and never calls the
    // start callback.
    rig.world.bluetooth.setAuthorization(Auth::notDetermined);
    rig.send("toggle:" + kBudsKey);
    EXPECT_TRUE(rig.s().bluetooth.phase(kBudsKey));
    EXPECT_EQ(rig.started, 0);

    // The plain word waits for permission, then starts the manager first.
    StatusRig other;
    other.world.bluetooth.setAuthorization(Auth::notDetermined);
    // The prompt is answered after 2 s. The toggle stays pending until then, so after 3 s the
    // manager has started and the phase exists.
    other.world.bluetooth.answerPrompt(Auth::allowedAlways, 2.0);
    other.send("toggle", {{"address", kBuds}});
    EXPECT_FALSE(other.s().bluetooth.phase(kBudsKey));
    other.clock.advance(3.0);
    EXPECT_EQ(other.started, 1);
    EXPECT_TRUE(other.s().bluetooth.phase(kBudsKey));
}

TEST(AgentStatus, OnboardingVisibleRepublishesThePairedListUntilTheSettingsProgramQuits) {
    StatusRig rig;
    auto settingsPid = rig.world.launchApp(AgentStatus::settingsProgramIdentifier);
    (void)settingsPid;
    // Writes "agent.paired" with both paired headphones, saved or not, and starts the polling
    // timer.
    rig.send("onboardingVisible", {{"value", true}});
    auto paired = rig.key("agent.paired");
    ASSERT_NE(paired, PlistValue("<absent>"));
    EXPECT_EQ(paired.asArray()->size(), 2u);
    EXPECT_TRUE(rig.status.pairedPolling());

    // Twice: still one timer.
    rig.send("onboardingVisible", {{"value", true}});
    // Counts only timers with the poll interval. A second visible message must not add another.
    int timers = 0;
    for (const auto& t : rig.clock.activeTimers())
        if (t.interval == AgentStatus::pairedPollInterval)
            ++timers;
    EXPECT_EQ(timers, 1);

    // A newly connected headphone shows at the next firing.
    rig.world.bluetooth.connectOnItsOwn(kOther);
    rig.clock.advance(3.0);
    EXPECT_EQ(rig.key("agent.paired").asArray()->at(1),
              PlistValue(
                  PlistDictionary{{"address", "aa-bb-cc-dd-ee-02"}, {"name", "Other"}, {"connected", true}}));

    // Once the settings program has quit, the next firing stops polling and clears the helper's
    // visibility.
    rig.world.quitApp(AgentStatus::settingsProgramIdentifier);
    rig.clock.advance(3.0);
    EXPECT_FALSE(rig.status.pairedPolling());
    EXPECT_FALSE(rig.status.helperVisible());

    // A non-Boolean value counts as false.
    rig.send("onboardingVisible", {{"value", true}});
    // Polling is turned on again first, so that a non-Boolean value can be seen to turn it off.
    rig.send("onboardingVisible", {{"value", "yes"}});
    EXPECT_FALSE(rig.status.pairedPolling());
}

TEST(AgentStatus, PairedListIsNotWrittenWhileBluetoothIsNotAllowed) {
    StatusRig rig;
    rig.world.bluetooth.setAuthorization(Auth::denied);
    // With access denied, listing the paired devices writes nothing.
    rig.send("listPaired");
    EXPECT_FALSE(rig.store.object("agent.paired"));
}

TEST(AgentStatus, RequestsOpenTheirSettingsPagesAndBluetoothPublishesOnceAllowed) {
    StatusRig rig;
    // Prompts for accessibility once and opens that privacy page.
    rig.send("requestAccessibility");
    EXPECT_EQ(rig.world.accessibility.prompts(), 1);
    ASSERT_EQ(rig.world.workspace.openedURLs().size(), 1u);
    EXPECT_EQ(rig.world.workspace.openedURLs()[0],
              "x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility");

    StatusRig asked;
    asked.world.bluetooth.setAuthorization(Auth::notDetermined);
    asked.world.bluetooth.answerPrompt(Auth::allowedAlways, 2.0);
    // While the choice is undecided, no page opens and nothing is listed. The answer at 2 s starts
    // the manager and publishes the paired list and the "allowed" access.
    asked.send("requestBluetooth");
    EXPECT_TRUE(asked.world.workspace.openedURLs().empty());
    EXPECT_FALSE(asked.store.object("agent.paired"));
    asked.clock.advance(3.0);
    EXPECT_EQ(asked.started, 1);
    EXPECT_TRUE(asked.store.object("agent.paired"));
    EXPECT_EQ(asked.key("agent.bluetoothAccess"), PlistValue("allowed"));

    StatusRig denied;
    denied.world.bluetooth.setAuthorization(Auth::denied);
    // With access denied, the Bluetooth privacy page opens instead.
    denied.send("requestBluetooth");
    ASSERT_EQ(denied.world.workspace.openedURLs().size(), 1u);
    EXPECT_EQ(denied.world.workspace.openedURLs()[0],
              "x-apple.systempreferences:com.apple.preference.security?Privacy_Bluetooth");
}

TEST(AgentStatus, SettingsWordsAndLoginItemAndReload) {
    StatusRig rig;
    rig.send("openSettings");
    rig.send("openGuide");
    // "openSettings" records false and "openGuide" records true, in the order sent.
    EXPECT_EQ(rig.openedSettings, (std::vector<bool>{false, true}));

    int reloads = 0;
    // "reload" is passed on as a settings change whose object is "reload".
    auto token = rig.local.observe(Settings::changed, [&](const std::string&, const std::string& object) {
        if (object == "reload")
            ++reloads;
    });
    rig.send("reload");
    EXPECT_EQ(reloads, 1);

    // Only a Boolean true registers; false and anything that is not a Boolean turn it off.
    const std::vector<std::pair<std::optional<PlistValue>, bool>> values{
        {PlistValue(true), true},   {PlistValue(false), false}, {PlistValue(std::int64_t(1)), false},
        {PlistValue("yes"), false}, {std::nullopt, false},
    };
    for (const auto& [value, registered] : values) {
        // Each round first turns login launch on, so every value is tested against an item that is
        // registered. A missing value also turns it off.
        rig.send("setLaunchAtLogin", {{"value", true}});
        ASSERT_EQ(rig.key("agent.launchAtLogin"), PlistValue(true));
        PlistDictionary info;
        if (value)
            info["value"] = *value;
        rig.send("setLaunchAtLogin", info);
        EXPECT_EQ(rig.key("agent.launchAtLogin"), PlistValue(registered));
    }
}

// The pinner's orders set the override as named (or keep it) and start a fresh policy.
TEST(AgentStatus, PinnerCommandsSetTheOverride) {
    using O = InputPinner::Override;
    struct Case {
        const char* word;
        O before;
        O after;
    };
    // "allowHeadphoneMic" and "backToMusicQuality" set their override whatever it was before.
    // "tryAgain" keeps the current one.
    const Case cases[] = {
        {"allowHeadphoneMic", O::none, O::allowHeadphoneMic},
        {"allowHeadphoneMic", O::forcePin, O::allowHeadphoneMic},
        {"backToMusicQuality", O::allowHeadphoneMic, O::none},
        {"backToMusicQuality", O::forcePin, O::none},
        {"tryAgain", O::allowHeadphoneMic, O::allowHeadphoneMic},
        {"tryAgain", O::forcePin, O::forcePin},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        StatusRig rig;
        rig.s().pinner.startOver(c.before);
        rig.send(c.word);
        EXPECT_EQ(rig.s().pinner.override(), c.after);
    }

    // Each ends a fight.
    for (const char* word : {"tryAgain", "allowHeadphoneMic", "backToMusicQuality"}) {
        SCOPED_TRACE(word);
        StatusRig rig;
        // The built-in mic is the default input and the monitor and pinner are running. The system
        // keeps forcing the buds' input as the default, so after 6 s the pinner is fighting.
        rig.world.audio.setDefaultInput(rig.world.audio.addDevice(
            {"BuiltInMicrophoneDevice", "MacBook Microphone", AudioTransport::builtIn, 1, 0}));
        rig.monitor.start();
        rig.s().pinner.start();
        rig.world.audio.addHeadphoneAudio(kBuds);
        rig.world.audio.insistOnDefaultInput(*rig.world.audio.deviceID(kBudsKey + ":input"));
        rig.clock.advance(6);
        ASSERT_TRUE(rig.s().pinner.policy().isFighting);
        rig.send(word);
        EXPECT_FALSE(rig.s().pinner.policy().isFighting);
    }
}

} // namespace
} // namespace tw::test
