/*
 * Tests AgentLink, which reads the values stored under "agent.*" keys in the rig's store. The
 * tests cover defaults for missing or mistyped values, checks on the paired list and the
 * per-device maps, how statusLine words a device's phase and battery, and when changed is emitted.
 * They also cover the greeting commands and how the timer, the status notification and setting
 * bindings make the link re-read. Each test builds its own SettingsAppRig, sets store values, and
 * then calls reload() or advances the rig's clock so the link reads them.
 */
#include "SettingsApp/PaneScaffolding.h"
#include "SettingsRig.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace tw::test {
namespace {

using PairedDevice = AgentLink::PairedDevice;

// The status line uses a no-break space between a label, its number and the percent sign, so the
// expected strings are built with it.
const std::string nbsp = "\u00a0";

// Builds one paired-list entry and leaves out each field given as nullopt, so a case can store a
// missing or mistyped field.
PlistDictionary entry(std::optional<PlistValue> address, std::optional<PlistValue> name,
                      std::optional<PlistValue> connected = std::nullopt) {
    PlistDictionary d;
    if (address)
        d["address"] = *address;
    if (name)
        d["name"] = *name;
    if (connected)
        d["connected"] = *connected;
    return d;
}

TEST(AgentLinkRead, AFreshDomainGivesEveryDefault) {
    SettingsAppRig rig;
    const AgentLink& l = rig.link;
    EXPECT_EQ(l.bluetoothAccess(), "undetermined");
    EXPECT_EQ(l.mediaKeysState(), "off");
    EXPECT_EQ(l.pinStatus(), "off");
    EXPECT_FALSE(l.accessibility() || l.inCall() || l.launchAtLogin() || l.loginNeedsApproval());
    EXPECT_TRUE(l.paired().empty() && l.phases().empty() && l.battery().empty() && l.devices().empty());
    EXPECT_EQ(l.generation(), 0);
}

// Each key is stored with a type its reader does not accept, and reload() must fall back to the
// same defaults a fresh domain gives.
TEST(AgentLinkRead, ValuesOfTheWrongTypeGiveTheDefault) {
    SettingsAppRig rig;
    rig.store.set("agent.bluetoothAccess", PlistValue(std::int64_t(3)));
    rig.store.set("agent.mediaKeys", PlistValue(true));
    rig.store.set("agent.pinStatus", PlistValue(PlistArray{}));
    rig.store.set("agent.inCall", PlistValue("maybe"));
    rig.link.reload();
    EXPECT_EQ(rig.link.bluetoothAccess(), "undetermined");
    EXPECT_EQ(rig.link.mediaKeysState(), "off");
    EXPECT_EQ(rig.link.pinStatus(), "off");
    EXPECT_FALSE(rig.link.inCall());
}

// A malformed dictionary entry is dropped on its own, but an element that is not a dictionary at
// all empties the whole list; connected counts only when it is a real boolean.
TEST(AgentLinkRead, PairedListTable) {
    struct Case {
        const char* what;
        PlistValue stored;
        std::vector<PairedDevice> expected;
    };
    PlistDictionary good = entry(PlistValue("aa-bb"), PlistValue("Buds"), PlistValue(true));
    std::vector<Case> cases{
        {"not an array", PlistValue("aa-bb"), {}},
        {"in order",
         PlistArray{good, entry(PlistValue("cc-dd"), PlistValue("Cans"))},
         {{"aa-bb", "Buds", true}, {"cc-dd", "Cans", false}}},
        {"an entry without a name is dropped alone",
         PlistArray{entry(PlistValue("11-22"), std::nullopt), good},
         {{"aa-bb", "Buds", true}}},
        {"a non-string address is dropped alone",
         PlistArray{good, entry(PlistValue(std::int64_t(7)), PlistValue("Seven"))},
         {{"aa-bb", "Buds", true}}},
        {"connected stored as a string counts as not connected",
         PlistArray{entry(PlistValue("aa-bb"), PlistValue("Buds"), PlistValue("true"))},
         {{"aa-bb", "Buds", false}}},
        {"an element that is a string empties the list", PlistArray{good, PlistValue("stray")}, {}},
    };
    // A fresh rig for each case, so no value stored by an earlier case is read by a later one.
    for (const auto& c : cases) {
        SettingsAppRig rig;
        rig.store.set("agent.paired", c.stored);
        rig.link.reload();
        EXPECT_EQ(rig.link.paired(), c.expected) << c.what;
    }
}

// Unlike the paired list, one bad value inside the bluetooth or battery map discards the whole
// map; the second half stores only the good entries and shows they are then kept.
TEST(AgentLinkRead, OneValueOfTheWrongTypeEmptiesAMap) {
    SettingsAppRig rig;
    rig.store.set("agent.bluetooth", PlistDictionary{{"aa-bb", "connected"}, {"cc-dd", std::int64_t(1)}});
    rig.store.set("agent.battery",
                  PlistDictionary{{"aa-bb", PlistArray{80, 75, -1, -1}}, {"cc-dd", PlistArray{80, "75"}}});
    rig.link.reload();
    EXPECT_TRUE(rig.link.phases().empty());
    EXPECT_TRUE(rig.link.battery().empty());
    // With the phases map emptied, the device has no phase and reads as not connected.
    EXPECT_EQ(rig.link.statusLine("aa-bb"), "Not connected");

    rig.store.set("agent.bluetooth", PlistDictionary{{"aa-bb", "connected"}});
    rig.store.set("agent.battery", PlistDictionary{{"aa-bb", PlistArray{80, 75, -1, -1}}});
    rig.link.reload();
    EXPECT_EQ(rig.link.phases().size(), 1u);
    EXPECT_EQ(rig.link.battery().at("aa-bb"), (std::vector<std::int64_t>{80, 75, -1, -1}));
}

// Battery arrays are four levels, with -1 for an unknown one; any other length shows no battery.
// With {80,75,40,10} the line shows L, R and Case and leaves out 10. The fourth level shows bare
// only when the first three are -1, as in {-1,-1,-1,60}. "failed:" is stripped, and an empty
// reason gives an empty line.
TEST(AgentLinkStatusLine, Table) {
    struct Case {
        std::optional<std::string> phase;
        std::optional<PlistArray> battery;
        std::string expected;
    };
    const std::string dot = " \u00b7 ";
    std::vector<Case> cases{
        {std::nullopt, std::nullopt, "Not connected"},
        {"disconnected", std::nullopt, "Not connected"},
        {"sleeping", std::nullopt, "Not connected"},
        {"connecting", std::nullopt, "Connecting\u2026"},
        {"disconnecting", std::nullopt, "Disconnecting\u2026"},
        {"failed:Couldn't connect", std::nullopt, "Couldn't connect"},
        {"failed:", std::nullopt, ""},
        {"connected", std::nullopt, "Connected"},
        {"connected", PlistArray{80, 75, -1, -1},
         "Connected" + dot + "L" + nbsp + "80" + nbsp + "%" + dot + "R" + nbsp + "75" + nbsp + "%"},
        {"connected", PlistArray{80, 75, 40, 10},
         "Connected" + dot + "L" + nbsp + "80" + nbsp + "%" + dot + "R" + nbsp + "75" + nbsp + "%" + dot +
             "Case" + nbsp + "40" + nbsp + "%"},
        {"connected", PlistArray{-1, -1, -1, 60}, "Connected" + dot + "60" + nbsp + "%"},
        {"connected", PlistArray{-1, -1, 30, 60}, "Connected" + dot + "Case" + nbsp + "30" + nbsp + "%"},
        {"connected", PlistArray{80, 75, 40}, "Connected"},
        {"connected", PlistArray{80, 75, 40, 10, 5}, "Connected"},
        {"connected", PlistArray{-1, -1, -1, -1}, "Connected"},
        // The battery is not shown while connecting.
        {"connecting", PlistArray{80, 75, -1, -1}, "Connecting\u2026"},
    };
    for (const auto& c : cases) {
        SettingsAppRig rig;
        if (c.phase)
            rig.store.set("agent.bluetooth", PlistDictionary{{"4c-87-5d-1a-22-e0", *c.phase}});
        if (c.battery)
            rig.store.set("agent.battery", PlistDictionary{{"4c-87-5d-1a-22-e0", *c.battery}});
        rig.link.reload();
        // Any form of the address finds the normalised key.
        EXPECT_EQ(rig.link.statusLine("4C:87:5D:1A:22:E0"), c.expected) << c.phase.value_or("<none>");
    }
}

// changed fires only when a re-read finds a value that differs; a reload, a timer tick and a
// status notification over an unchanged store all stay silent.
TEST(AgentLinkChanges, AnUnchangedStatusAnnouncesNothing) {
    SettingsAppRig rig;
    rig.store.set("agent.pinStatus", PlistValue("pinned"));
    rig.store.set("agent.paired", PlistArray{entry(PlistValue("aa-bb"), PlistValue("Buds"))});
    rig.link.reload();
    QSignalSpy changed(&rig.link, &AgentLink::changed);

    rig.link.reload();
    // Advancing past a tick and then posting the status covers both kinds of re-read.
    rig.clock.advance(5);
    rig.postStatus();
    rig.clock.advance(0.1);
    EXPECT_EQ(changed.count(), 0);

    // One real change gives exactly one changed signal.
    rig.store.set("agent.pinStatus", PlistValue("off"));
    rig.link.reload();
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(rig.link.pinStatus(), "off");
}

// Microphones are keyed by UID: a device that comes back under the same UID with a new name keeps
// the name first read, and no change is announced.
TEST(AgentLinkChanges, AMicrophoneRenamedUnderItsUIDKeepsItsOldName) {
    SettingsAppRig rig;
    auto usb = rig.world.audio.addDevice(audioDevice("usb-mic", "Desk Mic", AudioTransport::usb, true));
    rig.link.reload();
    ASSERT_FALSE(rig.link.otherMics().empty());
    EXPECT_EQ(rig.link.otherMics().back(), (AgentLink::Microphone{"usb-mic", "Desk Mic"}));

    QSignalSpy changed(&rig.link, &AgentLink::changed);
    rig.world.audio.removeDevice(usb);
    rig.world.audio.addDevice(audioDevice("usb-mic", "Renamed", AudioTransport::usb, true));
    rig.link.reload();
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(rig.link.otherMics().back().name, "Desk Mic");
}

// Only the built-in input becomes builtInMic. Of the other inputs, the aggregate and the Bluetooth
// one are left out of otherMics, leaving only the virtual device. The default output is read with
// its name and sample rate.
TEST(AgentLinkAudio, MicrophonesByKindAndTheDefaultOutput) {
    SettingsAppRig rig;
    auto& audio = rig.world.audio;
    audio.addDevice(audioDevice("built-in-out", "Speakers", AudioTransport::builtIn, false));
    audio.addDevice(audioDevice("built-in-in", "MacBook Microphone", AudioTransport::builtIn, true));
    audio.addDevice(audioDevice("agg", "Aggregate", AudioTransport::aggregate, true));
    audio.addDevice(audioDevice("virt", "Loopback", fourCC("virt"), true));
    auto buds = audio.addDevice(audioDevice("aa-bb:output", "Buds", AudioTransport::bluetooth, false, 24000));
    audio.addDevice(audioDevice("aa-bb:input", "Buds", AudioTransport::bluetooth, true));
    audio.setDefaultOutput(buds);
    rig.link.reload();

    EXPECT_EQ(rig.link.builtInMic(), "MacBook Microphone");
    std::vector<std::string> uids;
    for (const auto& m : rig.link.otherMics())
        uids.push_back(m.uid);
    EXPECT_EQ(uids, std::vector<std::string>{"virt"});
    EXPECT_EQ(rig.link.output(), (AgentLink::Output{"Buds", 24000, true}));
}

// Two links read the same store here, this test's and the rig's own, so each tick synchronizes
// twice until this one is destroyed.
TEST(AgentLinkTimer, ReReadsEverySecondUntilTheLinkEnds) {
    SettingsAppRig rig;
    auto link = std::make_unique<AgentLink>(rig.facilities());
    int before = rig.store.synchronizeCount();
    rig.clock.advance(AgentLink::interval + AgentLink::tolerance);
    EXPECT_EQ(rig.store.synchronizeCount(), before + 2); // this link's and the rig's

    // A value stored between ticks reaches the link at the next tick, with no reload() call.
    rig.store.set("agent.accessibility", PlistValue(true));
    rig.clock.advance(AgentLink::interval + AgentLink::tolerance);
    EXPECT_TRUE(link->accessibility());

    link.reset();
    before = rig.store.synchronizeCount();
    rig.clock.advance(10);
    // Ten seconds of ticks from the rig's link alone; the range of 8 to 10 allows for ticks
    // landing late within the tolerance.
    EXPECT_LE(rig.store.synchronizeCount(), before + 10); // the rig's link alone
    EXPECT_GE(rig.store.synchronizeCount(), before + 8);
}

TEST(AgentLinkTimer, TheAgentsStatusNotificationReReadsAtOnce) {
    SettingsAppRig rig;
    rig.store.set("agent.mediaKeys", PlistValue("on"));
    // The notification makes the link re-read within 0.01 seconds, far sooner than the next tick.
    rig.postStatus();
    rig.clock.advance(0.01);
    EXPECT_EQ(rig.link.mediaKeysState(), "on");
}

// Building the link sends exactly these two commands, in this order.
TEST(AgentLinkGreeting, SaysVisibleThenAsksForStatus) {
    SettingsAppRig rig;
    auto commands = rig.commands();
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[0], (SettingsAppRig::Command{"onboardingVisible", {{"value", true}}}));
    EXPECT_EQ(commands[1], (SettingsAppRig::Command{"publish", {}}));
}

// isInstalled looks the bundle identifier up in the simulated workspace.
TEST(AgentLinkInstalled, AsksTheWorkspace) {
    SettingsAppRig rig;
    EXPECT_FALSE(rig.link.isInstalled("com.example.nothing"));
    rig.world.workspace.install({"com.example.player", "Player", "/Applications/Player.app", std::nullopt});
    EXPECT_TRUE(rig.link.isInstalled("com.example.player"));
}

// A write through a binding sends "reload", then bumps the generation and emits changed, and only
// then synchronizes the store. So the moment captured in the slot sees one command, generation 1
// and the synchronize count still at its starting value.
TEST(SettingBinding, SendsReloadThenBumpsTheCounterThenReReads) {
    SettingsAppRig rig;
    // Drops the greeting commands, so only the write's commands are counted.
    rig.clearCommands();
    struct Moment {
        int generation;
        std::vector<std::string> commands;
        int synchronizes;
    };
    std::vector<Moment> moments;
    QObject::connect(&rig.link, &AgentLink::changed, [&] {
        moments.push_back({rig.link.generation(), rig.commandWords(), rig.store.synchronizeCount()});
    });
    int before = rig.store.synchronizeCount();
    auto pin = setting(rig.link, &Settings::pinInput, &Settings::setPinInput);
    pin.set(false);

    ASSERT_FALSE(moments.empty());
    EXPECT_EQ(moments[0].generation, 1);
    EXPECT_EQ(moments[0].commands, std::vector<std::string>{"reload"});
    EXPECT_EQ(moments[0].synchronizes, before);
    EXPECT_EQ(rig.store.synchronizeCount(), before + 1);
    EXPECT_FALSE(pin.get());
}

// Setting nullopt removes the key from the store rather than storing an empty value.
TEST(SettingBinding, NoneRemovesThePreferredInput) {
    SettingsAppRig rig;
    auto uid = setting(rig.link, &Settings::preferredInputUID, &Settings::setPreferredInputUID);
    uid.set(std::string("usb-mic"));
    EXPECT_EQ(uid.get(), "usb-mic");
    uid.set(std::nullopt);
    EXPECT_FALSE(rig.store.object("preferredInputUID").has_value());
    EXPECT_EQ(uid.get(), std::nullopt);
}

} // namespace
} // namespace tw::test
