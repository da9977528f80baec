/*
 * Tests Settings, which reads and writes the program's preferences in a key-value store. It
 * decodes JSON blobs for devices and per-app volumes all or nothing, reads plain values with
 * defaults, and normalises addresses when adding or removing devices. Every setter posts a local
 * change notification. When the bundle is not the agent's, it also sends a reload command over the
 * distributed bus. Before overwriting a value it cannot read, it copies it to a numbered
 * ".unreadable" key and logs one line.
 */
#include "Platform/Sim/MemoryStore.h"
#include "Platform/Sim/RecordingNotificationCenter.h"
#include "Platform/Sim/SimBundle.h"
#include "Platform/Sim/SimDistributedBus.h"
#include "Platform/Sim/VirtualClock.h"
#include "Shared/DeviceIcon.h"
#include "Shared/Settings.h"
#include "Shared/Shared.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <limits>

namespace {

using namespace tw;
using sim::MemoryStore;
using sim::SimBundle;
using sim::SimDistributedBus;
using sim::VirtualClock;

// Wraps text as plist data bytes. devices and appVolumes are only read from data values, not from
// strings.
PlistData bytes(std::string_view text) {
    return PlistData(text.begin(), text.end());
}

// Members are initialised in declaration order, so settings must stay last. It holds references to
// every member above it.
class SettingsTest : public testing::Test {
protected:
    VirtualClock clock;
    MemoryStore store;
    sim::RecordingNotificationCenter local;
    SimDistributedBus bus;
    // Settings receives only a reference to this endpoint, so the fixture keeps it alive.
    std::unique_ptr<DistributedNotificationCenter> distributed = bus.endpoint(clock);
    SimBundle bundle; // the agent's
    std::vector<std::string> errorLines;
    Settings settings{store, local, *distributed, bundle,
                      [this](const std::string& line) { errorLines.push_back(line); }};

    void storeText(const std::string& key, std::string_view text) { store.set(key, bytes(text)); }
    std::string storedText(const std::string& key) const {
        auto data = store.data(key);
        return data ? std::string(data->begin(), data->end()) : "<none>";
    }
};

// Only address and name are set, so every other field keeps its default. The default icon is
// written out as "headphones".
DeviceSetting device(std::string address, std::string name) {
    DeviceSetting d;
    d.address = std::move(address);
    d.name = std::move(name);
    return d;
}

// --- decoding and encoding of "devices" ---

TEST_F(SettingsTest, DevicesDecodeWithDefaultsAndFailAsAWhole) {
    DeviceSetting full = device("AA:BB", "Studio");
    full.icon = "speaker";
    full.showInMenuBar = false;
    full.pinInput = false;
    full.connectOnWake = true;
    full.disconnectOnSleep = true;
    full.connectOnly = true;
    // 0x100 | 0x800 = 256 + 2048 = 2304, the modifiers value in the "every field" JSON.
    full.hotkey = HotkeyCombo{49, 0x100 | 0x800};
    DeviceSetting legacy = device("a", "n");
    legacy.icon = "earbuds";

    struct Case {
        const char* what;
        const char* json;
        std::vector<DeviceSetting> expected;
    };
    // Null and unknown keys count as absent, and an unknown icon falls back to the default. Any
    // wrong type or missing required key in any entry yields an empty list, not the readable
    // entries.
    const Case cases[] = {
        {"only the required keys", R"([{"address":"a","name":"n"}])", {device("a", "n")}},
        {"null counts as absent",
         R"([{"address":"a","name":"n","icon":null,"showInMenuBar":null,"pinInput":null,"hotkey":null}])",
         {device("a", "n")}},
        {"every field",
         R"([{"address":"AA:BB","name":"Studio","icon":"speaker","showInMenuBar":false,"pinInput":false,)"
         R"("connectOnWake":true,"disconnectOnSleep":true,"connectOnly":true,"hotkey":{"keyCode":49,"modifiers":2304}}])",
         {full}},
        {"icon of an earlier version", R"([{"address":"a","name":"n","icon":"airpodsPro"}])", {legacy}},
        {"unknown icon", R"([{"address":"a","name":"n","icon":"toaster"}])", {device("a", "n")}},
        {"unknown keys are ignored", R"([{"address":"a","name":"n","colour":7}])", {device("a", "n")}},
        {"empty list", "[]", {}},
        {"a string for a Boolean spoils the list",
         R"([{"address":"a","name":"n"},{"address":"b","name":"m","showInMenuBar":"yes"}])",
         {}},
        {"a number for a Boolean", R"([{"address":"a","name":"n","connectOnly":1}])", {}},
        {"name missing", R"([{"address":"a"}])", {}},
        {"address null", R"([{"address":null,"name":"n"}])", {}},
        {"icon not a string", R"([{"address":"a","name":"n","icon":3}])", {}},
        {"hotkey without modifiers", R"([{"address":"a","name":"n","hotkey":{"keyCode":1}}])", {}},
        {"negative key code", R"([{"address":"a","name":"n","hotkey":{"keyCode":-1,"modifiers":0}}])", {}},
        {"fractional key code", R"([{"address":"a","name":"n","hotkey":{"keyCode":1.5,"modifiers":0}}])", {}},
        {"fractional modifiers",
         R"([{"address":"a","name":"n","hotkey":{"keyCode":1,"modifiers":256.5}}])",
         {}},
        {"key code beyond 32 bits",
         R"([{"address":"a","name":"n","hotkey":{"keyCode":4294967296,"modifiers":0}}])",
         {}},
        {"hotkey not an object", R"([{"address":"a","name":"n","hotkey":[1,2]}])", {}},
        {"an object, not a list", R"({"address":"a","name":"n"})", {}},
        {"not JSON", "[{", {}},
        {"no bytes", "", {}},
    };
    // The same key is overwritten each case. devices() must reflect the store on every call, with
    // nothing cached.
    for (const auto& c : cases) {
        storeText("devices", c.json);
        EXPECT_EQ(settings.devices(), c.expected) << c.what;
    }

    // Valid JSON stored as a string rather than data still reads as no devices.
    store.set("devices", "[]"); // a string, not data
    EXPECT_TRUE(settings.devices().empty());
    store.remove("devices");
    EXPECT_TRUE(settings.devices().empty());
}

TEST_F(SettingsTest, DevicesAreWrittenCompactInFieldOrderWithHotkeyOnlyWhenSet) {
    // The quotes in the name must be escaped, and only this device has a hotkey.
    auto withKey = device("aa-bb", "Buds \"Pro\"");
    withKey.icon = "earbuds";
    withKey.hotkey = HotkeyCombo{0, 0x1000};
    settings.setDevices({device("cc-dd", "Max"), withKey});

    // Keys appear in declaration order with no spaces. Unset booleans are written explicitly, and
    // "hotkey" appears only where set.
    EXPECT_EQ(
        storedText("devices"),
        R"([{"address":"cc-dd","name":"Max","icon":"headphones","showInMenuBar":true,"pinInput":true,)"
        R"("connectOnWake":false,"disconnectOnSleep":false,"connectOnly":false},)"
        R"({"address":"aa-bb","name":"Buds \"Pro\"","icon":"earbuds","showInMenuBar":true,"pinInput":true,)"
        R"("connectOnWake":false,"disconnectOnSleep":false,"connectOnly":false,)"
        R"("hotkey":{"keyCode":0,"modifiers":4096}}])");
    ASSERT_EQ(local.posted().size(), 1u);
    EXPECT_EQ(local.posted()[0].name, "Tonwell.settingsChanged");
    // The devices change is posted with an empty object, unlike appVolumes.
    EXPECT_EQ(local.posted()[0].object, "");
}

TEST_F(SettingsTest, IconOfAnEarlierVersionIsWrittenBackInTodaysWord) {
    // Reading maps "airpodsPro" to earbuds, so writing back stores today's word.
    storeText("devices", R"([{"address":"a","name":"n","icon":"airpodsPro"}])");
    settings.setDevices(settings.devices());
    EXPECT_NE(storedText("devices").find(R"("icon":"earbuds")"), std::string::npos);
}

// --- icons ---

TEST(DeviceIconTest, SavedNamesIncludingEarlierOnes) {
    // Matching is case-sensitive: "Speaker" and the empty name fall back to headphones, while
    // earlier words map to current icons.
    const std::pair<const char*, DeviceIcon> cases[] = {
        {"airpods", DeviceIcon::earbuds},       {"airpodsPro", DeviceIcon::earbuds},
        {"airpodsMax", DeviceIcon::headphones}, {"earbuds", DeviceIcon::earbuds},
        {"speaker", DeviceIcon::speaker},       {"headphones", DeviceIcon::headphones},
        {"", DeviceIcon::headphones},           {"Speaker", DeviceIcon::headphones},
    };
    for (const auto& [name, icon] : cases)
        EXPECT_EQ(DeviceIcon::saved(name), icon) << name;
}

TEST(DeviceIconTest, GuessFromNameFirstRuleWins) {
    // Rules are tried in a fixed order, and the first match decides. So "Party Speaker Max" is a
    // speaker, while "Max Buds" is headphones rather than earbuds. A name matching no rule gets
    // headphones.
    const std::pair<const char*, DeviceIcon> cases[] = {
        {"Party Speaker Max", DeviceIcon::speaker},
        {"HiFi Box", DeviceIcon::speaker},
        {"Hi-Fi", DeviceIcon::speaker},
        {"Living Room Soundbar", DeviceIcon::speaker},
        {"Max Buds", DeviceIcon::headphones},
        {"Galaxy Buds2", DeviceIcon::earbuds},
        {"Anna's AirPods", DeviceIcon::earbuds},
        {"Earbud X", DeviceIcon::earbuds},
        {"Sport In-Ear", DeviceIcon::earbuds},
        {"WH-1000XM5", DeviceIcon::headphones},
        {"", DeviceIcon::headphones},
    };
    for (const auto& [name, icon] : cases)
        EXPECT_EQ(DeviceIcon::guess(name), icon) << name;
}

// --- appVolumes ---

TEST_F(SettingsTest, AppVolumesDropUnchangedEntriesComparedAsFloat) {
    // The comparison is made after conversion to float. Unmuted entries a, e, f and g are left out
    // of the stored JSON, while d at 0.9989 is kept and c is kept because it is muted. f is only
    // 0.999 after rounding to float, which is why it is dropped with e.
    settings.setAppVolumes({
        {"a", {1.0f, false}},
        {"b", {0.5f, false}},
        {"c", {1.0f, true}},
        {"d", {0.9989f, false}},
        {"e", {0.999f, false}},
        {"f", {static_cast<float>(0.99899999999), false}}, // 0.999 once it is a float
        {"g", {1.5f, false}},
    });
    // Keys come out sorted, and a gain of 1 is written as 1.0.
    EXPECT_EQ(
        storedText("appVolumes"),
        R"({"b":{"gain":0.5,"muted":false},"c":{"gain":1.0,"muted":true},"d":{"gain":0.9989,"muted":false}})");
    auto read = settings.appVolumes();
    EXPECT_EQ(read.size(), 3u);
    // The gain written as 0.9989 reads back as the identical float.
    EXPECT_EQ(read["d"].gain, 0.9989f);
    ASSERT_EQ(local.posted().size(), 1u);
    // One notification whose object names the changed key.
    EXPECT_EQ(local.posted()[0].object, "appVolumes");
}

TEST_F(SettingsTest, AppVolumesThatCannotBeEncodedRemoveTheKey) {
    settings.setAppVolumes({{"b", {0.5f, false}}});
    // NaN cannot be written as JSON. The earlier stored value is removed instead of kept, so
    // reading gives an empty map.
    settings.setAppVolumes({{"b", {std::numeric_limits<float>::quiet_NaN(), true}}});
    EXPECT_FALSE(store.object("appVolumes"));
    EXPECT_TRUE(settings.appVolumes().empty());
}

TEST_F(SettingsTest, AppVolumesDecodeAsAWhole) {
    struct Case {
        const char* json;
        std::map<std::string, AppVolumeSetting> expected;
    };
    // One bad entry voids the whole map. The cases include a string gain, a missing or null field,
    // a non-Boolean muted, an array, and a gain beyond the float range. ±3.4028235e+38 parses to
    // the largest float and is accepted, while 3.4028236e+38 and 1e39 overflow it and are refused.
    const Case cases[] = {
        {R"({"x":{"gain":0.25,"muted":true},"y":{"gain":2,"muted":false}})",
         {{"x", {0.25f, true}}, {"y", {2.0f, false}}}},
        {R"({"x":{"gain":0.25,"muted":true},"y":{"gain":"0.5","muted":false}})", {}},
        {R"({"x":{"gain":0.25}})", {}},
        {R"({"x":{"gain":null,"muted":false}})", {}},
        {R"({"x":{"gain":1e39,"muted":false}})", {}},
        // The largest float as it is written, and a little past where a float would overflow.
        {R"({"x":{"gain":3.4028235e+38,"muted":true}})", {{"x", {std::numeric_limits<float>::max(), true}}}},
        {R"({"x":{"gain":-3.4028235e+38,"muted":true}})",
         {{"x", {-std::numeric_limits<float>::max(), true}}}},
        {R"({"x":{"gain":3.4028236e+38,"muted":true}})", {}},
        {R"({"x":{"gain":0.5,"muted":0}})", {}},
        {R"([{"gain":0.5,"muted":false}])", {}},
    };
    for (const auto& c : cases) {
        storeText("appVolumes", c.json);
        EXPECT_EQ(settings.appVolumes(), c.expected) << c.json;
    }
}

// --- adding and removing devices ---

TEST_F(SettingsTest, AddDeviceNormalisesGuessesTheIconAndAppends) {
    // Addresses are stored lower-case with hyphens for colons. The icon is guessed from the name,
    // and devices are appended in call order with one notification each.
    settings.addDevice("AA:BB:CC:DD:EE:01", "Galaxy Buds");
    settings.addDevice("aa:bb:cc:dd:ee:02", "Desk Speaker");

    auto buds = device("aa-bb-cc-dd-ee-01", "Galaxy Buds");
    buds.icon = "earbuds";
    auto speaker = device("aa-bb-cc-dd-ee-02", "Desk Speaker");
    speaker.icon = "speaker";
    EXPECT_EQ(settings.devices(), (std::vector<DeviceSetting>{buds, speaker}));
    EXPECT_EQ(local.posted().size(), 2u);
}

TEST_F(SettingsTest, AddDeviceAlreadySavedUnderAnotherSpellingChangesNothing) {
    // Duplicates are found by normalised address, so a differently spelled address changes
    // nothing. There is no write, no notification, and the old name is kept.
    storeText("devices", R"([{"address":"AA:BB:CC:DD:EE:01","name":"Old"}])");
    const int writes = store.writeCount();

    settings.addDevice("aa-bb-CC-dd-ee-01", "New");

    EXPECT_EQ(store.writeCount(), writes);
    EXPECT_TRUE(local.posted().empty());
    ASSERT_EQ(settings.devices().size(), 1u);
    EXPECT_EQ(settings.devices()[0].name, "Old");
}

TEST_F(SettingsTest, RemoveDeviceMatchesNormalisedAndAlwaysWrites) {
    // "AA:BB" and "aa-bb" both normalise like "aA-Bb", so one removal drops both entries.
    settings.setDevices({device("AA:BB", "One"), device("cc-dd", "Two"), device("aa-bb", "Three")});
    local.clearPosted();

    settings.removeDevice("aA-Bb");
    EXPECT_EQ(settings.devices(), (std::vector<DeviceSetting>{device("cc-dd", "Two")}));

    const int writes = store.writeCount();
    // Removing an address that matches nothing still writes and posts.
    settings.removeDevice("ee-ff");
    EXPECT_EQ(store.writeCount(), writes + 1);
    EXPECT_EQ(local.posted().size(), 2u);
}

// --- announcing ---

TEST_F(SettingsTest, EverySetterAnnouncesAndOnlyOutsideTheAgentSendsReload) {
    // These setters cover every setter exercised here. Each must post exactly one local
    // notification per call.
    const std::vector<std::function<void()>> setters = {
        [&] { settings.setDevices({}); },
        [&] { settings.setAppVolumes({}); },
        [&] { settings.setCallMode(CallModeOption::alwaysPinned); },
        [&] { settings.setIdlePlay(IdlePlayAction::music); },
        [&] { settings.setMediaKeysEnabled(true); },
        [&] { settings.setMediaKeysPaused(true); },
        [&] { settings.setPinInput(false); },
        [&] { settings.setPreferredInputUID("BuiltInMicrophoneDevice"); },
        [&] { settings.setHideMenuIcon(true); },
        [&] { settings.setOnboardingDone(true); },
        [&] { settings.addDevice("aa-bb", "Buds"); },
        [&] { settings.removeDevice("aa-bb"); },
    };
    struct Case {
        std::optional<std::string> identifier;
        bool sendsReload;
    };
    // Only the agent's exact identifier counts as the agent. A settings bundle, or no identifier
    // at all, sends one reload per setter.
    const Case cases[] = {
        {"com.marbleford.tonwell", false},
        {"com.marbleford.tonwell.settings", true},
        {std::nullopt, true},
    };
    for (const auto& c : cases) {
        bundle.setIdentifier(c.identifier);
        local.clearPosted();
        bus.clearSent();
        for (const auto& set : setters)
            set();
        const auto who = c.identifier.value_or("<none>");
        EXPECT_EQ(local.posted().size(), setters.size()) << who;
        EXPECT_EQ(settings.isAgent(), !c.sendsReload) << who;
        ASSERT_EQ(bus.sent().size(), c.sendsReload ? setters.size() : 0u) << who;
        // Each reload is the same command notification, with "reload" as its object and no user
        // info.
        for (const auto& sent : bus.sent()) {
            EXPECT_EQ(sent.notification.name, "com.marbleford.tonwell.command");
            EXPECT_EQ(sent.notification.object, "reload");
            EXPECT_TRUE(sent.notification.userInfo.empty());
        }
    }
}

// --- plain values ---

TEST_F(SettingsTest, BooleanReadings) {
    struct Case {
        const char* what;
        std::optional<PlistValue> stored;
        bool asBoolDefaultFalse; // bool(key, default: false)
        bool asBoolDefaultTrue;  // bool(key, default: true)
        bool storeBoolean;       // the store's own reading
    };
    // The first two readings accept only Booleans and the numbers 0 and 1. Any other value, such
    // as 2 or "YES", yields the default. The store's own reading treats 2 and "YES" as true and
    // "no" as false.
    const Case cases[] = {
        {"absent", std::nullopt, false, true, false},
        {"true", PlistValue(true), true, true, true},
        {"false", PlistValue(false), false, false, false},
        {"integer 1", PlistValue(1), true, true, true},
        {"integer 0", PlistValue(0), false, false, false},
        {"real 1.0", PlistValue(1.0), true, true, true},
        {"integer 2", PlistValue(2), false, true, true},
        {"string YES", PlistValue("YES"), false, true, true},
        {"string no", PlistValue("no"), false, true, false},
    };
    for (const auto& c : cases) {
        // Every Boolean key gets the same stored value, so one case checks all five readers.
        for (const char* key :
             {"mediaKeys.enabled", "mediaKeys.paused", "pinInput", "hideMenuIcon", "onboardingDone"}) {
            if (c.stored)
                store.set(key, *c.stored);
            else
                store.remove(key);
        }
        EXPECT_EQ(settings.mediaKeysEnabled(), c.asBoolDefaultFalse) << c.what;
        EXPECT_EQ(settings.mediaKeysPaused(), c.asBoolDefaultFalse) << c.what;
        EXPECT_EQ(settings.pinInput(), c.asBoolDefaultTrue) << c.what;
        EXPECT_EQ(settings.hideMenuIcon(), c.storeBoolean) << c.what;
        EXPECT_EQ(settings.onboardingDone(), c.storeBoolean) << c.what;
    }
    settings.setPinInput(false);
    // Written as a real Boolean, not a number or string.
    EXPECT_EQ(store.object("pinInput"), PlistValue(false));
}

TEST_F(SettingsTest, ChoicesRoundTripAndUnknownWordsReadAsTheDefault) {
    // Each choice is stored as its raw word and reads back as the same choice.
    for (CallModeOption mode : CallModeOption::allCases) {
        settings.setCallMode(mode);
        EXPECT_EQ(store.string("callMode"), std::string(mode.rawValue()));
        EXPECT_EQ(settings.callMode(), mode);
    }
    for (IdlePlayAction action : IdlePlayAction::allCases) {
        settings.setIdlePlay(action);
        EXPECT_EQ(store.string("mediaKeys.idlePlay"), std::string(action.rawValue()));
        EXPECT_EQ(settings.idlePlay(), action);
    }
    EXPECT_EQ(std::string(CallModeOption(CallModeOption::auto_).rawValue()), "auto");

    // Words match case-sensitively, so "Auto" is unknown. Unknown words and non-strings read as
    // auto_ and ask.
    for (PlistValue odd : {PlistValue("Auto"), PlistValue("bogus"), PlistValue(1)}) {
        store.set("callMode", odd);
        store.set("mediaKeys.idlePlay", odd);
        EXPECT_EQ(settings.callMode(), CallModeOption::auto_);
        EXPECT_EQ(settings.idlePlay(), IdlePlayAction::ask);
    }
}

TEST_F(SettingsTest, PreferredInputNoneRemovesTheKey) {
    settings.setPreferredInputUID("usb-mic");
    EXPECT_EQ(settings.preferredInputUID(), "usb-mic");
    // nullopt deletes the key instead of storing an empty string.
    settings.setPreferredInputUID(std::nullopt);
    EXPECT_FALSE(store.object("preferredInputUID"));
    EXPECT_EQ(settings.preferredInputUID(), std::nullopt);
}

TEST_F(SettingsTest, MeetingAppsFallBackToTheBuiltInList) {
    const auto& builtIn = Settings::defaultMeetingApps();
    EXPECT_EQ(builtIn, (std::vector<std::string>{
                           "us.zoom.xos",
                           "com.microsoft.teams2",
                           "com.microsoft.teams",
                           "com.apple.FaceTime",
                           "com.tinyspeck.slackmacgap",
                           "com.hnc.Discord",
                           "net.whatsapp.WhatsApp",
                           "desktop.WhatsApp",
                           "com.cisco.webexmeetingsapp",
                           "Cisco-Systems.Spark",
                           "com.skype.skype",
                       }));

    EXPECT_EQ(settings.meetingApps(), builtIn);
    // One non-string element discards the whole stored list in favour of the built-in one.
    store.set("meetingApps", PlistArray{PlistValue("a"), PlistValue(2)});
    EXPECT_EQ(settings.meetingApps(), builtIn);
    store.set("meetingApps", PlistArray{PlistValue("a"), PlistValue("b")});
    EXPECT_EQ(settings.meetingApps(), (std::vector<std::string>{"a", "b"}));
    // An empty stored list is honoured as empty, not replaced by the defaults.
    store.set("meetingApps", PlistArray{});
    EXPECT_TRUE(settings.meetingApps().empty());
}

// --- keeping unreadable data ---

TEST_F(SettingsTest, AWriteKeepsUnreadableDataAsideFirst) {
    struct Case {
        const char* key;
        std::optional<PlistValue> stored;
        bool keptAside;
        std::function<void()> write;
    };
    const PlistValue garbage = bytes(R"([{"address":"aa-bb","name":"My Buds","showInMenuBar":"yes"}])");
    const PlistValue readableDevices = bytes(R"([{"address":"aa-bb","name":"n"}])");
    const PlistValue readableVolumes = bytes(R"({"x":{"gain":0.5,"muted":false}})");
    auto addDevice = [&] { settings.addDevice("cc-dd", "Buds"); };
    auto setVolumes = [&] { settings.setAppVolumes({{"y", {0.2f, false}}}); };
    // Unreadable values, including a string where data is expected, are copied aside with one log
    // line before the write. Readable or absent values are not. The NaN write still keeps the
    // garbage aside, although it then stores nothing.
    const Case cases[] = {
        {"devices", garbage, true, addDevice},
        {"devices", PlistValue("not data"), true, addDevice},
        {"devices", garbage, true, [&] { settings.removeDevice("aa-bb"); }},
        {"devices", readableDevices, false, addDevice},
        {"devices", std::nullopt, false, addDevice},
        {"appVolumes", garbage, true, setVolumes},
        {"appVolumes", readableVolumes, false, setVolumes},
        {"appVolumes", garbage, true,
         [&] {
             settings.setAppVolumes({{"nan", {NAN, true}}});
         }},
    };
    for (const auto& c : cases) {
        const std::string key = c.key, aside = key + ".unreadable";
        // Clears any copy from an earlier case, so this case's outcome is measured alone.
        store.remove(aside);
        if (c.stored)
            store.set(key, *c.stored);
        else
            store.remove(key);
        errorLines.clear();

        c.write();
        c.write(); // the data is readable now: nothing more is kept aside

        if (c.keptAside) {
            EXPECT_EQ(store.object(aside), c.stored) << key;
            EXPECT_EQ(errorLines,
                      std::vector<std::string>{"settings: kept unreadable " + key + " data as " + aside})
                << key;
        } else {
            EXPECT_FALSE(store.object(aside)) << key;
            EXPECT_TRUE(errorLines.empty()) << key;
        }
    }
}

TEST_F(SettingsTest, EveryUnreadableValueIsKeptAndNoneReplacesAnEarlierOne) {
    // Three distinct unreadable values for the same key.
    const PlistValue garbage[] = {bytes("{"), PlistValue("not data"), bytes("[1]")};
    struct Case {
        std::string key;
        std::function<void()> write;
    };
    const Case cases[] = {
        {"devices", [&] { settings.addDevice("cc-dd", "Buds"); }},
        {"appVolumes",
         [&] {
             settings.setAppVolumes({{"y", {0.2f, false}}});
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        errorLines.clear();
        for (const auto& value : garbage) {
            store.set(c.key, value);
            c.write();
        }
        // The first copy takes the plain name, and later ones get suffixes .2 and .3 in order.
        const std::string names[] = {c.key + ".unreadable", c.key + ".unreadable.2", c.key + ".unreadable.3"};
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(store.object(names[i]), garbage[i]) << names[i];
        EXPECT_EQ(errorLines, (std::vector<std::string>{
                                  "settings: kept unreadable " + c.key + " data as " + names[0],
                                  "settings: kept unreadable " + c.key + " data as " + names[1],
                                  "settings: kept unreadable " + c.key + " data as " + names[2],
                              }));

        // A value kept already is safe: it is not kept a second time.
        store.set(c.key, garbage[1]);
        // This value equals the copy already at .2, so no .4 is created, no line is logged, and .2
        // is left unchanged.
        c.write();
        EXPECT_FALSE(store.object(c.key + ".unreadable.4"));
        EXPECT_EQ(errorLines.size(), 3u);
        EXPECT_EQ(store.object(names[1]), garbage[1]);
    }
}

TEST_F(SettingsTest, KeepingAsideWorksWithoutALog) {
    // Built without a log callback. Keeping aside must still happen, and the write then succeeds.
    Settings quiet(store, local, *distributed, bundle);
    storeText("devices", "{");
    quiet.addDevice("aa-bb", "Buds");
    EXPECT_EQ(storedText("devices.unreadable"), "{");
    EXPECT_EQ(quiet.devices().size(), 1u);
}

// --- the shared instance ---

TEST_F(SettingsTest, SharedInstanceIsInstalledAndReplaced) {
    struct Uninstall {
        // Resets the shared instance when the test ends, even after a failed assertion, so no
        // later test sees this one's Settings.
        ~Uninstall() { Settings::install(nullptr); }
    } uninstall;
    Settings::install(nullptr);
    EXPECT_FALSE(Settings::hasShared());
    // shared() throws when nothing is installed.
    EXPECT_THROW(Settings::shared(), std::logic_error);

    MemoryStore other;
    SimBundle settingsBundle("com.marbleford.tonwell.settings");
    Settings::install(std::make_unique<Settings>(store, local, *distributed, bundle));
    // Shared::store() and Shared::isAgent() follow whichever instance is installed.
    EXPECT_EQ(&Shared::store(), &store);
    EXPECT_TRUE(Shared::isAgent());

    // A second install replaces the first. Writes through shared() then reach only the new store.
    Settings::install(std::make_unique<Settings>(other, local, *distributed, settingsBundle));
    EXPECT_EQ(&Shared::store(), &other);
    EXPECT_FALSE(Shared::isAgent());
    Settings::shared().setPinInput(false);
    EXPECT_EQ(other.object("pinInput"), PlistValue(false));
    EXPECT_FALSE(store.object("pinInput"));
}

} // namespace
