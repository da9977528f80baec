/*
 * Tests the sim World: loading it from the default resources or from a JSON scenario, acting out
 * steps given as JSON, and the timed behaviour of its simulated processes, headphones and
 * recording. load and step check their whole input before doing anything. On failure they throw
 * std::runtime_error whose message starts with "world description:" or "world step:". Tests prove
 * nothing was applied by probing state that the refused input would have changed: an early device,
 * a sleep, trust or a launched process. observation() gives the outside view of the defaults, the
 * level heard and the players.
 */
#include "Core/Audio/AudioDevice.h"
#include "Core/Audio/CA.h"
#include "Core/Audio/DefaultDevice.h"
#include "Platform/Sim/World.h"
#include "Shared/HotkeyCombo.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace tw;
using tw::sim::SimAudioHardware;
using tw::sim::World;

namespace {

// The source tree's Resources folder, from which loadDefault reads the default world.
const std::filesystem::path resources = std::filesystem::path(TW_SOURCE_DIR) / "Resources";

// The default world has two devices, the built-in microphone first and the speakers second, with
// the speakers as both default and alert output. It knows two players and two headphones. A helper
// process's output switches on and off on a 240-second cycle.
TEST(World, DefaultWorldHasTheBuiltInDevicesAndABrowserThatPlaysNowAndThen) {
    World world;
    world.loadDefault(resources);

    auto devices = AudioDevice::all(world.audio);
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(AudioDevice::builtInMicrophone(world.audio)->id,
              DefaultDevice::id(world.audio, Direction::input));
    EXPECT_EQ(devices[1].id, DefaultDevice::id(world.audio, Direction::output));
    EXPECT_EQ(world.audio.defaultSystemOutput(), devices[1].id);
    EXPECT_TRUE(world.workspace.urlForApplication("com.apple.Music"));
    EXPECT_TRUE(world.workspace.urlForApplication("com.spotify.client"));
    // Headphones are looked up by address, written here both with dashes and with colons.
    EXPECT_EQ(world.audio.headphone("4c-87-5d-1a-22-e0")->name, "Pebble Buds");
    EXPECT_EQ(world.audio.headphone("ac:80:0a:6b:41:9f")->name, "Arc Over-Ear");

    auto helper = world.pid("com.fernway.browser.helper");
    ASSERT_TRUE(helper);
    // Playing means the helper has a process object whose output is running; a missing object
    // counts as not playing.
    auto playing = [&] {
        auto object = world.audio.processObject(*helper);
        return object && world.audio.process(*object)->runningOutput;
    };
    // The clock reaches 19 s (silent), 21 s (playing), 66 s (stopped) and 261 s (playing). So the
    // first start lies between 19 and 21 s and the next between 259 and 261 s.
    world.clock().advance(19);
    EXPECT_FALSE(playing());
    world.clock().advance(2);
    EXPECT_TRUE(playing());
    world.clock().advance(45);
    EXPECT_FALSE(playing());
    world.clock().advance(195); // every 240 s from the first start
    EXPECT_TRUE(playing());
}

TEST(World, ScenarioSetsTheLevelOfActivityAndTheRecordingPermission) {
    World world;
    // One output device set as the default, a running radio with one burst of activity, and
    // recording permission turned off.
    world.load(nlohmann::json::parse(R"({
        "audioDevices": [{"uid": "Speakers", "outputStreams": 1}],
        "defaults": {"output": "Speakers"},
        "apps": [{"bundleID": "com.example.radio", "running": true}],
        "activity": [{"process": "com.example.radio", "at": 1, "duration": 5, "level": 0.8}],
        "audioRecording": false
    })"));
    EXPECT_FALSE(world.audio.recordingPermission());
    AudioObjectID speakers = *world.audio.deviceID("Speakers");
    // Activity runs from 1 s to 6 s at level 0.8: heard at 2 s and gone by 7 s.
    world.clock().advance(2);
    EXPECT_DOUBLE_EQ(world.audio.outputLevel(speakers), 0.8);
    world.clock().advance(5);
    EXPECT_EQ(world.audio.outputLevel(speakers), 0.0);
}

// Adding a headphone's audio creates an output and an input device and makes them the defaults,
// the alert output included. Removing it puts the built-in defaults back.
TEST(World, HeadphoneAudioComesAndGoesAndTheSystemMovesTheDefaults) {
    World world;
    world.loadDefault(resources);
    const auto builtInOut = world.audio.defaultOutput();
    const auto builtInIn = world.audio.defaultInput();

    auto ids = world.audio.addHeadphoneAudio("4C:87:5D:1A:22:E0");
    ASSERT_EQ(ids.size(), 2u);
    // Adding the same address again, in the other form, creates nothing and returns the same IDs.
    EXPECT_EQ(world.audio.addHeadphoneAudio("4c-87-5d-1a-22-e0"), ids); // already there
    auto output = AudioDevice::fromID(world.audio, ids[0]);
    // The device UID is the address in lowercase with dashes, followed by :output.
    EXPECT_EQ(output->uid, "4c-87-5d-1a-22-e0:output");
    EXPECT_EQ(output->name, "Pebble Buds");
    EXPECT_TRUE(output->isBluetooth() && output->hasOutput && !output->hasInput);
    EXPECT_EQ(world.audio.defaultOutput(), ids[0]);
    EXPECT_EQ(world.audio.defaultSystemOutput(), ids[0]);
    EXPECT_EQ(world.audio.defaultInput(), ids[1]);

    world.audio.removeHeadphoneAudio("4C:87:5D:1A:22:E0");
    EXPECT_EQ(AudioDevice::all(world.audio).size(), 2u);
    EXPECT_EQ(world.audio.defaultOutput(), builtInOut);
    EXPECT_EQ(world.audio.defaultSystemOutput(), builtInOut);
    EXPECT_EQ(world.audio.defaultInput(), builtInIn);
}

TEST(World, ScenarioSetsTheLoginItemTakenHotKeysAndKeyboardLayout) {
    World world;
    // failNext makes one registration fail, two hot keys are taken, and no keyboard layout is
    // loaded.
    world.load(nlohmann::json::parse(R"({
        "loginItem": {"status": "notRegistered", "requiresApproval": true, "failNext": "Boom"},
        "hotKeys": {"taken": [{"keyCode": 49, "modifiers": ["control", "option"]}, {"keyCode": 0}]},
        "keyboardLayout": "none"
    })"));
    // The next registration fails with the failNext message and leaves the status unchanged. The
    // retry succeeds and, because approval is required, lands in requiresApproval.
    EXPECT_EQ(world.loginItem.registerItem(), "Boom");
    EXPECT_EQ(world.loginItem.status(), LoginItemStatus::notRegistered);
    EXPECT_EQ(world.loginItem.registerItem(), std::nullopt);
    EXPECT_EQ(world.loginItem.status(), LoginItemStatus::requiresApproval);

    HotKeyRef ref;
    constexpr auto ctrl = HotkeyCombo::controlKey, opt = HotkeyCombo::optionKey;
    // The taken combos are refused as existing, including key 0 with no modifiers; the same key 49
    // with control alone is free.
    EXPECT_EQ(world.hotKeys.registerHotKey(49, ctrl | opt, {0x544e574c, 1}, ref),
              hotkeystatus::eventHotKeyExists);
    EXPECT_EQ(world.hotKeys.registerHotKey(0, 0, {0x544e574c, 2}, ref), hotkeystatus::eventHotKeyExists);
    EXPECT_EQ(world.hotKeys.registerHotKey(49, ctrl, {0x544e574c, 3}, ref), hotkeystatus::noErr);

    // With the layout set to none, key 0 is shown as #0, while key 49 is shown as Space.
    EXPECT_EQ((HotkeyCombo{0, ctrl}).display(world.textInput, world.unicodeText), "⌃#0");
    EXPECT_EQ((HotkeyCombo{49, ctrl}).display(world.textInput, world.unicodeText), "⌃Space");

    struct Case {
        const char* text;
        LoginItemStatus status;
        bool hasLayout;
    } cases[] = {
        {R"({"loginItem": {"status": "enabled"}, "keyboardLayout": "us"})", LoginItemStatus::enabled, true},
        {R"({"loginItem": {"status": "requiresApproval"}, "keyboardLayout": "noData"})",
         LoginItemStatus::requiresApproval, false},
        {R"({"loginItem": {"status": "notFound"}})", LoginItemStatus::notFound, true},
    };
    // A fresh World per case: no keyboardLayout key still gives layout data, while noData gives
    // none.
    for (const auto& c : cases) {
        World other;
        other.load(nlohmann::json::parse(c.text));
        EXPECT_EQ(other.loginItem.status(), c.status) << c.text;
        EXPECT_EQ(other.textInput.currentASCIICapableLayoutData() != nullptr, c.hasLayout) << c.text;
    }
}

// Each text breaks one rule the loader checks: a missing uid, a value outside its allowed words, a
// default naming an unknown device, a wrong type, a player entry the loader does not accept, or an
// unknown modifier or layout.
TEST(World, MalformedDescriptionsAreRefusedWithAReason) {
    const char* cases[] = {
        R"({"audioDevices": [{"name": "no uid"}]})",
        R"({"audioDevices": [{"uid": "x", "transport": "bt"}]})",
        R"({"defaults": {"output": "missing"}})",
        R"({"apps": [{"bundleID": "a", "policy": "sometimes"}]})",
        R"({"players": [{"bundleID": "com.example.radio"}]})",
        R"({"players": [{"bundleID": "com.apple.Music", "state": "humming"}]})",
        R"({"players": [{"bundleID": "com.apple.Music", "state": "playing"}]})",
        R"({"mediaKeys": [{"key": "eject"}]})",
        R"({"loginItem": {"status": "on"}})",
        R"({"loginItem": {"status": 1}})",
        R"({"loginItem": {"failNext": true}})",
        R"({"loginItem": "enabled"})",
        R"({"hotKeys": {"taken": [{"modifiers": ["control"]}]}})",
        R"({"hotKeys": {"taken": [{"keyCode": 49, "modifiers": ["hyper"]}]}})",
        R"({"keyboardLayout": "dvorak"})",
        R"({"keyboardLayout": false})",
    };
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        World world;
        EXPECT_THROW(world.load(nlohmann::json::parse(text)), std::runtime_error);
    }
    World world;
    // A file that cannot be read is refused with the same exception type.
    EXPECT_THROW(world.loadFile("/nonexistent/world.json"), std::runtime_error);
}

// A rate or time no Mac has would end or stall the agent later (a tap's IO period from a negative rate
// throws on its queue), so the description is refused before any of it loads, naming where, the key and
// the value. Each place is tried at the edges of its range and just past them.
TEST(World, ImpossibleNumbersAreRefusedBeforeAnythingLoads) {
    // Values that must load, values that must be refused, and the words the error message uses for
    // the range.
    struct Range {
        std::vector<const char*> loads;
        std::vector<const char*> refused;
        const char* what;
    };
    // The edges, values just past them, a negative rate, and a string that would be a number only
    // if parsed as text.
    const Range rate{
        {"8000", "384000"}, {"7999.9", "384000.1", "-16000", "\"16k\""}, "a rate from 8000 to 384000 Hz"};
    // 1e300 and null check that neither a huge number nor a non-number slips through as a time.
    const Range time{{"0", "86400"}, {"-0.1", "86400.1", "1e300", "null"}, "a time from 0 to 86400 s"};
    const Range hold{{"0", "60"}, {"-0.1", "60.1"}, "a hold from 0 to 60 s"};
    // 0 is allowed on its own besides 0.1 to 86400, so 0.0001 and 1e-9 are refused even though
    // they are above 0.
    const Range period{{"0", "0.1", "86400"},
                       {"-0.1", "0.0001", "0.0999", "86400.1", "1e-9"},
                       "0 or a period from 0.1 to 86400 s"};
    const Range level{{"0", "1"}, {"-0.1", "1.1"}, "a level from 0 to 1"};
    // 1.5 is refused as not whole, and 200000000 goes far past the 64 limit.
    const Range streams{{"0", "64"}, {"-1", "65", "1.5", "200000000"}, "a whole number from 0 to 64"};
    const Range positive{
        {"1", "2147483647"}, {"0", "2147483648", "1.5"}, "a whole number from 1 to 2147483647"};
    // null loads as a percent, but 99.5 and the string "50" are refused.
    const Range percent{
        {"0", "100", "null"}, {"-1", "101", "99.5", "\"50\""}, "a whole percent from 0 to 100"};
    const Range keyCode{{"0", "65535"}, {"-1", "65536", "1.5"}, "a key code from 0 to 65535"};
    struct Place {
        const char* description; // @ stands for the number
        const char* where;       // and the key
        const Range& range;
    };
    // Each place puts the number at @ in a minimal description and gives the words the message
    // uses to name it.
    const Place places[] = {
        {R"({"agent": {"pid": @}})", "agent pid", positive},
        {R"({"audioDevices": [{"uid": "usb", "sampleRate": @}]})", R"(audio device "usb" sampleRate)", rate},
        {R"({"audioDevices": [{"uid": "usb", "inputStreams": @}]})", R"(audio device "usb" inputStreams)",
         streams},
        {R"({"audioDevices": [{"uid": "usb", "outputStreams": @}]})", R"(audio device "usb" outputStreams)",
         streams},
        {R"({"headphones": [{"address": "4C:87:5D:1A:22:E0", "audio": {"callSampleRate": @}}]})",
         R"(headphone "4C:87:5D:1A:22:E0" audio.callSampleRate)", rate},
        {R"({"headphones": [{"address": "A", "audio": {"sampleRate": @}}]})",
         R"(headphone "A" audio.sampleRate)", rate},
        {R"({"headphones": [{"address": "A", "audio": {"delay": @}}]})", R"(headphone "A" audio.delay)",
         time},
        {R"({"headphones": [{"address": "A", "connectSeconds": @}]})", R"(headphone "A" connectSeconds)",
         time},
        {R"({"headphones": [{"address": "A", "battery": {"left": @}}]})", R"(headphone "A" battery.left)",
         percent},
        {R"({"headphones": [{"address": "A", "battery": {"right": @}}]})", R"(headphone "A" battery.right)",
         percent},
        {R"({"headphones": [{"address": "A", "battery": {"case": @}}]})", R"(headphone "A" battery.case)",
         percent},
        {R"({"headphones": [{"address": "A", "battery": {"single": @}}]})", R"(headphone "A" battery.single)",
         percent},
        {R"({"bluetooth": {"refusesOpensAfterWake": @}})", "bluetooth refusesOpensAfterWake", time},
        {R"({"players": [{"bundleID": "com.apple.Music", "track": @}]})", R"(player "com.apple.Music" track)",
         positive},
        {R"({"players": [{"bundleID": "com.apple.Music", "position": @}]})",
         R"(player "com.apple.Music" position)", time},
        {R"({"players": [{"bundleID": "com.apple.Music", "slowness": @}]})",
         R"(player "com.apple.Music" slowness)", time},
        {R"({"systemProfiler": {"seconds": @}})", "systemProfiler seconds", time},
        {R"({"accessibility": {"grantAfter": @}})", "accessibility grantAfter", time},
        {R"({"hotKeys": {"taken": [{"keyCode": @}]}})", "hot key keyCode", keyCode},
        {R"({"mediaKeys": [{"key": "play", "at": @}]})", R"(media key "play" at)", time},
        {R"({"mediaKeys": [{"key": "play", "hold": @}]})", R"(media key "play" hold)", hold},
        {R"({"activity": [{"process": "com.example.radio", "at": @}]})",
         R"(activity of "com.example.radio" at)", time},
        {R"({"activity": [{"process": "com.example.radio", "duration": @}]})",
         R"(activity of "com.example.radio" duration)", time},
        {R"({"activity": [{"process": "com.example.radio", "every": @}]})",
         R"(activity of "com.example.radio" every)", period},
        {R"({"activity": [{"process": "com.example.radio", "level": @}]})",
         R"(activity of "com.example.radio" level)", level},
    };
    // The description with this number, after an audio device that loads before any other part.
    auto described = [](const Place& place, const std::string& number) {
        // Puts the number in place of @, then inserts an early device at the front of audioDevices
        // so that, if anything loaded before the check, it would show.
        std::string text = place.description;
        text.replace(text.find('@'), 1, number);
        auto description = nlohmann::json::parse(text);
        // operator[] on a missing key inserts null, so places without audioDevices get an empty
        // list here before the early device goes in.
        auto& devices = description["audioDevices"];
        if (devices.is_null())
            devices = nlohmann::json::array();
        devices.insert(devices.begin(), nlohmann::json::object({{"uid", "early"}, {"outputStreams", 1}}));
        return description;
    };
    for (const auto& place : places) {
        for (const char* number : place.range.loads) {
            SCOPED_TRACE(std::string(place.where) + " " + number);
            World world;
            EXPECT_NO_THROW(world.load(described(place, number)));
            // The early device exists only when the whole description has loaded.
            EXPECT_TRUE(world.audio.deviceID("early"));
        }
        for (const char* number : place.range.refused) {
            SCOPED_TRACE(std::string(place.where) + " " + number);
            World world;
            try {
                world.load(described(place, number));
                ADD_FAILURE() << "loaded";
            } catch (const std::runtime_error& e) {
                // The message joins the place, the number as the JSON library dumps it, and the
                // range words. For example, agent pid 0 gives "world description: agent pid 0 is
                // not a whole number from 1 to 2147483647".
                EXPECT_EQ(std::string(e.what()), std::string("world description: ") + place.where + " " +
                                                     nlohmann::json::parse(number).dump() + " is not " +
                                                     place.range.what);
            }
            // Neither the early device nor any paired headphone may exist after a refusal, which
            // shows the check came before any loading.
            EXPECT_FALSE(world.audio.deviceID("early"));
            EXPECT_TRUE(world.bluetooth.pairedDevices()->empty());
        }
    }
}

// The loader goes through whatever holds a list's values, so a list written as an object would load each
// value unchecked: a part that must be a list and is not is refused by name before anything loads.
TEST(World, APartThatMustBeAListIsRefusedByNameWhenItIsNot) {
    struct Case {
        const char* text;
        const char* line;
    };
    // Several inner values are out of range themselves: 200000000 streams, track 0, hold 1e7,
    // every 0.001. So the expected message proves the list-shape check came first; a null activity
    // is refused the same way.
    const Case cases[] = {
        {R"({"audioDevices": {"usb": {"uid": "usb", "outputStreams": 200000000}}})",
         "audioDevices must be a list"},
        {R"({"headphones": {"A": {"address": "A"}}})", "headphones must be a list"},
        {R"({"apps": {"radio": {"bundleID": "com.example.radio", "running": true}}})", "apps must be a list"},
        {R"({"apps": [{"bundleID": "com.example.radio", "running": true, "helpers": {"bundleID": "h"}}]})",
         R"(app "com.example.radio" helpers must be a list)"},
        {R"({"players": {"music": {"bundleID": "com.apple.Music", "track": 0}}})", "players must be a list"},
        {R"({"mediaKeys": {"play": {"key": "play", "hold": 1e7}}})", "mediaKeys must be a list"},
        {R"({"activity": {"radio": {"process": "com.fernway.browser.helper", "output": true, "at": 0,
                                    "duration": 30, "every": 0.001}}})",
         "activity must be a list"},
        {R"({"activity": null})", "activity must be a list"},
        {R"({"hotKeys": {"taken": {"keyCode": 49}}})", "hotKeys.taken must be a list"},
        {R"({"hotKeys": {"taken": [{"keyCode": 49, "modifiers": "control"}]}})",
         "hot key modifiers must be a list"},
        {R"({"systemSettings": {"accessibility": {"radio": {"bundleID": "com.example.radio"}}}})",
         "systemSettings.accessibility must be a list"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto description = nlohmann::json::parse(c.text);
        // A valid agent pid is added, so currentProcessID still being 300 afterwards shows the
        // agent part never loaded.
        description["agent"] = {{"pid", 4242}};
        World world;
        try {
            world.load(description);
            ADD_FAILURE() << "loaded";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), std::string("world description: ") + c.line);
        }
        EXPECT_EQ(world.processTable.currentProcessID(), 300);
        EXPECT_FALSE(world.pid("com.example.radio"));
    }
}

TEST(World, StepsActOutScenesAndMalformedOnesAreRefusedBeforeActing) {
    World world;
    world.bluetooth.pair(tw::sim::SimBluetooth::quickHeadphone("AA:BB:CC:DD:EE:01", "Buds"));
    // The steps act in order: connect the headphone, set its battery with right as null, play the
    // radio, grant accessibility, and deny Bluetooth permission.
    world.step(nlohmann::json::parse(R"([{"connect": "AA:BB:CC:DD:EE:01"},
        {"battery": {"address": "AA:BB:CC:DD:EE:01", "left": 80, "right": null}},
        {"play": "com.example.radio"}, {"accessibility": true}, {"bluetoothPermission": "denied"}])"));
    // Two seconds on the clock before the results are checked.
    world.clock().advance(2.0);
    EXPECT_TRUE(world.bluetooth.isConnected("AA:BB:CC:DD:EE:01"));
    auto radio = world.pid("com.example.radio");
    ASSERT_TRUE(radio);
    auto object = world.audio.processObject(*radio);
    ASSERT_TRUE(object);
    EXPECT_TRUE(world.audio.process(*object)->runningOutput);
    EXPECT_TRUE(world.accessibility.trusted());
    EXPECT_EQ(world.bluetooth.authorization(), BluetoothAuthorization::denied);

    // Playing an app that runs uses the running one.
    world.step(nlohmann::json::parse(R"({"stop": "com.example.radio"})"));
    // Stopping the radio keeps its process, so its pid is unchanged.
    EXPECT_EQ(world.pid("com.example.radio"), radio);
    world.step(nlohmann::json::parse(R"({"sleep": true})"));
    EXPECT_TRUE(world.power.asleep());
    world.step(nlohmann::json::parse(R"({"wake": true})"));
    EXPECT_FALSE(world.power.asleep());

    // Refused: an empty step, two actions in one step, an unknown action, a wrong value type, a
    // battery step without an address, an unknown media key or permission word, and a bare string.
    const char* bad[] = {
        R"({})",
        R"({"connect": "x", "drop": "y"})",
        R"({"fly": true})",
        R"({"connect": 12})",
        R"({"battery": {"left": 80}})",
        R"({"mediaKey": "eject"})",
        R"({"bluetoothPermission": "maybe"})",
        R"("connect")",
    };
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        EXPECT_THROW(world.step(nlohmann::json::parse(text)), std::runtime_error);
    }
}

// A step's battery percents are those a Mac reports: anything else, past int's range too (which a plain
// conversion leaves undefined), is refused by part and value before any step in the list acts.
TEST(WorldSteps, BatteryPercentsAreFrom0To100) {
    World world;
    world.bluetooth.pair(tw::sim::SimBluetooth::quickHeadphone("AA:BB:CC:DD:EE:01", "Buds"));
    // Builds a list that sleeps first and then sets one battery part. A list refused after partly
    // acting would leave the Mac asleep.
    auto step = [](const char* part, const std::string& number) {
        return nlohmann::json::parse(R"([{"sleep": true}, {"battery": {"address": "AA:BB:CC:DD:EE:01", ")" +
                                     std::string(part) + "\": " + number + "}}]");
    };
    for (const char* part : {"left", "right", "case", "single"}) {
        for (const char* number : {"0", "100", "null"}) {
            SCOPED_TRACE(std::string(part) + " " + number);
            EXPECT_NO_THROW(world.step(step(part, number)));
            // Wakes after each accepted list, so the next case starts awake.
            world.step(nlohmann::json::parse(R"({"wake": true})"));
        }
        // 99.5 is not whole, 250 is above 100, -3000000000 and 8e300 lie outside int, and "50" is
        // a string.
        for (const char* number : {"-1", "101", "99.5", "250", "8e300", "-3000000000", "\"50\""}) {
            SCOPED_TRACE(std::string(part) + " " + number);
            try {
                world.step(step(part, number));
                ADD_FAILURE() << "acted";
            } catch (const std::runtime_error& e) {
                EXPECT_EQ(std::string(e.what()), std::string("world step: battery ") + part + " " +
                                                     nlohmann::json::parse(number).dump() +
                                                     " is not a whole percent from 0 to 100");
            }
            // Still awake: the sleep before the bad battery step never acted.
            EXPECT_FALSE(world.power.asleep());
        }
    }
}

// What the outside reads: the defaults by UID, the level at the default output, the players.
TEST(World, ObservationTellsTheDefaultsTheLevelHeardAndThePlayers) {
    World world;
    world.loadDefault(resources);
    auto seen = world.observation();
    // Defaults are reported by UID, and with nothing playing the level heard is 0.
    EXPECT_EQ(seen["defaultOutput"], "BuiltInSpeakerDevice");
    EXPECT_EQ(seen["defaultInput"], "BuiltInMicrophoneDevice");
    EXPECT_EQ(seen["heard"], 0.0);
    EXPECT_EQ(seen["players"], nlohmann::json::parse(R"({"com.apple.Music": "stopped",
                                                         "com.spotify.client": "stopped"})"));
    EXPECT_EQ(seen["scripts"], nlohmann::json::array());

    // Playing a player and connecting the headphone moves both defaults to the headphone's
    // devices, and the player's 0.5 is heard at the new output.
    world.step(nlohmann::json::parse(R"([{"play": "com.apple.Music"}, {"connect": "4C:87:5D:1A:22:E0"}])"));
    world.clock().advance(5);
    seen = world.observation();
    EXPECT_EQ(seen["defaultOutput"], "4c-87-5d-1a-22-e0:output");
    EXPECT_EQ(seen["defaultInput"], "4c-87-5d-1a-22-e0:input");
    EXPECT_DOUBLE_EQ(seen["heard"].get<double>(), 0.5);
}

// A step comes from outside: lists and objects nested past the limit anywhere in it, step or value, are
// refused before anything reads or acts on it, without recursing into them (a 64 KB step holds some 32,000
// levels).
TEST(WorldSteps, NestingIsBoundedOverTheWholeStepBeforeAnythingActs) {
    // Wraps a value in the given number of single-element arrays. It builds outward in a loop, so
    // even 32,000 levels need no recursion here.
    auto inArrays = [](nlohmann::json inner, int levels) {
        for (int i = 0; i < levels; ++i) {
            auto outer = nlohmann::json::array();
            outer.push_back(std::move(inner));
            inner = std::move(outer);
        }
        return inner;
    };
    // A battery step whose left value sits inside that many arrays; the step object and the
    // battery object add two more levels.
    auto battery = [&](int levels) {
        return nlohmann::json{
            {"battery", {{"address", "AA:BB:CC:DD:EE:01"}, {"left", inArrays(80, levels)}}}};
    };
    const nlohmann::json sleep = {{"sleep", true}};
    struct Case {
        const char* what;
        nlohmann::json step;
    };
    // Depth counts every list and object. A sleep object in maxStepDepth lists is maxStepDepth + 1
    // deep. A value in maxStepDepth - 1 lists, plus the two objects around it, comes to the same
    // maxStepDepth + 1.
    const Case refused[] = {
        {"steps in lists", inArrays(sleep, World::maxStepDepth)},
        {"steps in 32,000 lists", inArrays(sleep, 32000)},
        {"a value in lists", battery(World::maxStepDepth - 1)},
        {"a value in 32,000 lists", battery(32000)},
        {"a sleep after the value", {battery(32000), sleep}},
    };
    for (const auto& c : refused) {
        World world;
        try {
            world.step(c.step);
            ADD_FAILURE() << c.what << ": acted";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), "world step: lists and objects nested more than " +
                                                 std::to_string(World::maxStepDepth) + " deep")
                << c.what;
        }
        // The sleep never acts, even where it follows the deep value in the list.
        EXPECT_FALSE(world.power.asleep()) << c.what;
    }
    World world;
    // One list fewer is exactly maxStepDepth deep: accepted, and the sleep acts.
    world.step(inArrays(sleep, World::maxStepDepth - 1));
    EXPECT_TRUE(world.power.asleep());
    // Within the bound, a malformed value is refused for what it is.
    EXPECT_THROW(world.step(battery(World::maxStepDepth - 3)), std::runtime_error);
}

// A list of steps is checked whole first: a malformed step anywhere in it leaves the Mac as it was.
TEST(WorldSteps, AListWithAMalformedStepActsOnNone) {
    // Each list ends with, or nests, a malformed step after steps that would change sleep, trust,
    // a launched process or the Settings window.
    const char* lists[] = {
        R"([{"sleep": true}, {"fly": true}])",
        R"([{"accessibility": true}, [{"sleep": true}, {"battery": {"left": 80}}]])",
        R"([{"play": "com.example.radio"}, {"mediaKey": "eject"}])",
        R"([{"sleep": true}, {"systemSettings": {"switch": "loginItem"}}])",
        R"([{"systemSettings": {"open": "x-apple.systempreferences:com.apple.LoginItems-Settings.extension"}},
            {"systemSettings": {"close": false}}])",
    };
    for (const char* text : lists) {
        SCOPED_TRACE(text);
        World world;
        EXPECT_THROW(world.step(nlohmann::json::parse(text)), std::runtime_error);
        // The clock runs on, so anything an earlier step would have queued would have happened by
        // now.
        world.clock().advance(2);
        EXPECT_FALSE(world.power.asleep());
        EXPECT_FALSE(world.accessibility.trusted());
        EXPECT_FALSE(world.pid("com.example.radio"));
        EXPECT_FALSE(world.pid("com.apple.systempreferences"));
    }
    // What the window refuses depends on what earlier steps did: opened first, its switch is there.
    World world;
    // With approval required, registration leaves the item waiting for approval; the switch below
    // is what enables it.
    world.loginItem.requireApproval();
    ASSERT_FALSE(world.loginItem.registerItem());
    world.step(nlohmann::json::parse(R"([
        {"systemSettings": {"open": "x-apple.systempreferences:com.apple.LoginItems-Settings.extension"}},
        {"sleep": true}])"));
    world.clock().advance(1);
    // This switch step is accepted because an earlier step already opened the Login Items pane.
    world.step(nlohmann::json::parse(R"({"systemSettings": {"switch": "loginItem", "on": true}})"));
    EXPECT_EQ(world.loginItem.status(), LoginItemStatus::enabled);
}

// What System Settings refuses is known only when that step acts: in a list the steps before it stay done,
// those after it do not run, and the reason names the step and says what acted.
TEST(WorldSteps, ARefusalPartWayThroughAListSaysWhichStepAndWhatActed) {
    const std::string noSwitch = "System Settings shows no switch for \"com.marbleford.tonwell\"";
    struct Case {
        const char* steps;
        std::string reason;
        bool trusted;
        bool asleep;
    };
    // Each world starts trusted, so trusted false shows the accessibility step acted and asleep
    // true shows the nested sleep acted. Steps in a nested list count one by one: four in the
    // second case, with the third refused. The wake after the refusal never runs.
    const Case cases[] = {
        {R"([{"accessibility": false}, {"systemSettings": {"switch": "accessibility", "on": true}}])",
         "world step: step 2 of 2 in the list was refused, after the 1 before it acted: " + noSwitch, false,
         false},
        {R"([[{"accessibility": false}, {"sleep": true}], {"systemSettings": {"switch": "accessibility",
            "on": true}}, {"wake": true}])",
         "world step: step 3 of 4 in the list was refused, after the 2 before it acted: " + noSwitch, false,
         true},
        {R"([{"systemSettings": {"switch": "accessibility", "on": true}}, {"sleep": true}])",
         "world step: step 1 of 2 in the list was refused, and none acted: " + noSwitch, true, false},
        {R"({"systemSettings": {"switch": "accessibility", "on": true}})", "world step: " + noSwitch, true,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.steps);
        World world;
        world.accessibility.setTrusted(true);
        try {
            world.step(nlohmann::json::parse(c.steps));
            ADD_FAILURE() << "acted";
        } catch (const std::runtime_error& e) {
            // Only the expected prefix is compared, so text after the reason may differ.
            EXPECT_EQ(std::string(e.what()).substr(0, c.reason.size()), c.reason);
        }
        EXPECT_EQ(world.accessibility.trusted(), c.trusted);
        EXPECT_EQ(world.power.asleep(), c.asleep);
    }
}

// While a headset's microphone is the default input and some process records, its output drops to the
// call rate a moment later, and goes back to its music rate a moment after the recording ends or the input
// moves away; a cause gone within that moment changes nothing. Listeners hear of each change.
TEST(World, AHeadsetsOutputDropsToItsCallRateWhileItsMicrophoneRecords) {
    struct Case {
        const char* what;
        const char* scenario; // the headphone's audio, after its delay
        std::function<void(World&)> start;
        std::function<void(World&)> end;
        double callRate;
    };
    // Makes a step that starts or stops recording by the scenario's conferencing process.
    auto record = [](bool on) {
        return [on](World& w) { w.step(nlohmann::json{{on ? "record" : "stopRecording", "us.zoom.xos"}}); };
    };
    // Moving the default input to the Mac's microphone is another way to end the cause.
    const auto builtInMic = [](World& w) {
        w.audio.setDefaultInput(*w.audio.deviceID("BuiltInMicrophoneDevice"));
    };
    const Case cases[] = {
        {"a call records, then ends", "", record(true), record(false), 16000},
        {"the scenario names the call rate", R"(, "callSampleRate": 24000)", record(true), record(false),
         24000},
        {"the input moves to the Mac's microphone", "", record(true), builtInMic, 16000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        World world;
        // A built-in microphone and a headphone whose audio appears after a 0.8 s delay; the
        // case's extra audio keys are appended inside the audio object.
        world.load(nlohmann::json::parse(std::string(R"({
            "audioDevices": [{"uid": "BuiltInMicrophoneDevice", "inputStreams": 1}],
            "headphones": [{"address": "4C:87:5D:1A:22:E0", "name": "Pebble Buds",
                            "audio": {"delay": 0.8)") +
                                         c.scenario + "}}]}"));
        auto ids = world.audio.addHeadphoneAudio("4C:87:5D:1A:22:E0");
        // The first ID is the headphone's output device, whose rate is watched.
        const AudioObjectID output = ids[0];
        int heard = 0;
        CA::Listener listener(world.audio, output, AudioPropertyAddress{AudioSelector::nominalSampleRate},
                              [&] { ++heard; });
        auto rate = [&] { return world.audio.device(output)->sampleRate; };

        c.start(world);
        // Half a switch time after the start the rate is still 48000. After 1.5 switch times it is
        // the call rate, and the listener has heard one change.
        world.clock().advance(SimAudioHardware::callSwitchSeconds / 2);
        EXPECT_EQ(rate(), 48000);
        world.clock().advance(SimAudioHardware::callSwitchSeconds);
        EXPECT_EQ(rate(), c.callRate);
        EXPECT_EQ(heard, 1);

        c.end(world);
        // The same timing on the way back: still the call rate at half a switch time, 48000 after
        // 1.5, two changes heard in all.
        world.clock().advance(SimAudioHardware::callSwitchSeconds / 2);
        EXPECT_EQ(rate(), c.callRate);
        world.clock().advance(SimAudioHardware::callSwitchSeconds);
        EXPECT_EQ(rate(), 48000);
        EXPECT_EQ(heard, 2);

        // Only the first case also checks a cause that starts and ends within one switch time.
        if (&c != &cases[0])
            continue;
        // Started and ended within the moment: nothing changes.
        c.start(world);
        world.clock().advance(SimAudioHardware::callSwitchSeconds / 2);
        c.end(world);
        // Two switch times after the end the rate is still 48000, and no new change was reported.
        world.clock().advance(SimAudioHardware::callSwitchSeconds * 2);
        EXPECT_EQ(rate(), 48000);
        EXPECT_EQ(heard, 2);
    }
}

} // namespace
