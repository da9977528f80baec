/*
 * Checks the diagnostic report that Diagnose::text builds from an AgentRig's simulated machine and
 * monitor. Each case fills the rig's world with bundle info, audio devices and defaults, running
 * apps and audio processes, battery entries in the registry and the accessibility flag. It then
 * either compares the whole report or searches it for one line. Between them, the cases cover an
 * unreadable value printed as "?", empty lists and escaping in battery names.
 */
#include "Services/Diagnose.h"
#include "tests/support/AgentRig.h"

#include <gtest/gtest.h>
#include <limits>
#include <nlohmann/json.hpp>

namespace tw::test {
namespace {

using sim::SimRegistry;

// Wraps a property dictionary as a registry service of the world's battery class, so that
// registry.add shows it to Diagnose as one battery entry.
SimRegistry::Service battery(PlistDictionary properties) {
    return {sim::World::batteryServiceClass, std::move(properties)};
}

// A busy Mac: a headset that holds both default roles, built-in devices with no role (one whose rate
// cannot be read), odd rates, a browser helper and a meeting app using audio, a client without a bundle
// identifier, and battery names that need escaping.
TEST(Diagnose, BusyMacGivesEveryLine) {
    AgentRig rig;
    rig.bundle.setInfoValue("CFBundleShortVersionString", std::string("1.4.2"));
    rig.bundle.setInfoValue("CFBundleVersion", std::string("57"));
    rig.world.processInfo.setOperatingSystemVersionString("Version 14.4.1 (Build 23E224)");
    rig.world.load(nlohmann::json::parse(R"({
      "audioDevices": [
        {"uid": "usb-headset", "name": "Desk Headset", "transport": "usb ", "inputStreams": 1,
         "outputStreams": 1, "sampleRate": 44100.9},
        {"uid": "bltn-out", "name": "MacBook Pro Speakers", "transport": "bltn", "outputStreams": 1},
        {"uid": "bltn-in", "name": "MacBook Pro Microphone", "transport": "bltn", "inputStreams": 1},
        {"uid": "grup-1", "name": "Loopback", "transport": "grup", "outputStreams": 2},
        {"uid": "ble-1", "name": "Buds", "transport": "blea", "outputStreams": 1, "sampleRate": 16000},
        {"uid": "blue-1", "name": "Cans", "transport": "blue", "inputStreams": 1, "outputStreams": 1}
      ],
      "defaults": {"input": "usb-headset", "output": "usb-headset"},
      "apps": [
        {"bundleID": "com.apple.Safari", "running": true, "helpers": [{"bundleID": "com.apple.WebKit.GPU"}]},
        {"bundleID": "us.zoom.xos", "running": true}
      ]
    })"));
    // A failed rate read is the first way to get "?" in place of a rate, as the microphone line
    // expects. Devices loaded without a sampleRate print 48000 Hz in the expected text.
    rig.world.audio.failRead(*rig.world.audio.deviceID("bltn-in"), AudioSelector::nominalSampleRate);
    // A NaN rate is the second way to get "?". The transport prints as "usb " with its trailing
    // space, so the bracket reads "[usb  out]".
    sim::SimAudioDevice nan{"nan-1", "Broken Rate", AudioTransport::usb, 0, 1};
    nan.sampleRate = std::numeric_limits<double>::quiet_NaN();
    rig.world.audio.addDevice(nan);

    // The helper, not Safari itself, plays, and the expected line names the helper followed by "->
    // com.apple.Safari".
    auto gpu = *rig.world.pid("com.apple.WebKit.GPU");
    rig.world.setPlaying(gpu, true);
    // Recording gives Zoom an INPUT line, and the expected report shows "In a call: true".
    rig.world.setRecording(*rig.world.pid("us.zoom.xos"), true);
    // A process with only a pid and no bundle identifier prints "?" in place of the identifier.
    sim::SimAudioProcess anonymous;
    anonymous.pid = 777;
    anonymous.runningOutput = true;
    rig.world.audio.addProcess(anonymous);

    // The apostrophe passes through, while quotes and the backslash come out escaped in the list.
    // Left, right and case percentages are joined with " · ".
    rig.world.registry.add(battery({{"Product", std::string(R"(Bob's "Pods" \ Pro)")},
                                    {"BatteryPercentLeft", 80},
                                    {"BatteryPercentRight", 75},
                                    {"BatteryPercentCase", 50}}));
    // An entry with no Product prints "?" as its name, and a single percentage prints with no side
    // label, as "?: 60 %".
    rig.world.registry.add(battery({{"BatteryPercentSingle", 60}}));
    rig.world.accessibility.setTrusted(true);

    // Pids are assigned by the world at run time, so the expected text is put together from them
    // rather than written out.
    const auto zoom = std::to_string(*rig.world.pid("us.zoom.xos"));
    // Devices with no default role still end in "Hz " followed by an empty role list, which leaves
    // the trailing space in the expected lines.
    EXPECT_EQ(
        Diagnose::text(rig.machine, rig.monitor),
        "Tonwell 1.4.2 (57) on macOS Version 14.4.1 (Build 23E224)\n"
        "\n"
        "Audio devices:\n"
        "  Desk Headset  [usb  in out] 44100 Hz default input, default output\n"
        "  MacBook Pro Speakers  [built-in out] 48000 Hz \n"
        "  MacBook Pro Microphone  [built-in in] ? \n"
        "  Loopback  [aggregate out] 48000 Hz \n"
        "  Buds  [bluetooth out] 16000 Hz \n"
        "  Cans  [bluetooth in out] 48000 Hz \n"
        "  Broken Rate  [usb  out] ? \n"
        "Preferred mic: MacBook Pro Microphone\n"
        "\n"
        "Audio processes:\n"
        "  pid " +
            std::to_string(gpu) +
            " com.apple.WebKit.GPU -> com.apple.Safari OUTPUT\n"
            "  pid " +
            zoom +
            " us.zoom.xos INPUT\n"
            "  pid 777 ? OUTPUT\n"
            "In a call: true\n"
            "\n"
            R"(Battery entries in the I/O Registry: ["Bob's \"Pods\" \\ Pro: L 80 % · R 75 % · Case 50 %", "?: 60 %"])"
            "\n"
            "Accessibility trusted: true\n");
}

// An empty Mac: no devices, no defaults, no processes, no batteries; versions that are not text.
TEST(Diagnose, EmptyMacWritesQuestionMarksNoneAndEmptyLists) {
    AgentRig rig;
    // A number where text is expected prints "?". The build version is never set here and also
    // prints "?". The macOS string is the rig's own.
    rig.bundle.setInfoValue("CFBundleShortVersionString", std::int64_t(3));
    EXPECT_EQ(Diagnose::text(rig.machine, rig.monitor),
              "Tonwell ? (?) on macOS Version 15.5 (Build 24F74)\n"
              "\n"
              "Audio devices:\n"
              "Preferred mic: none\n"
              "\n"
              "Audio processes:\n"
              "In a call: false\n"
              "\n"
              "Battery entries in the I/O Registry: []\n"
              "Accessibility trusted: false\n");
}

// The rate is cut toward zero; what has no whole number in the 64-bit range is unreadable.
TEST(Diagnose, SampleRatesWithoutAWholeNumberAreQuestionMarks) {
    // Rates are truncated toward zero: 96000.99 gives 96000 and -0.5 gives 0. The 64-bit limit is
    // about 9.223e18, so 9.2e18 still fits while ±9.3e18 and the infinities do not.
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double rate;
        const char* shown;
    } cases[] = {
        {48000.0, "48000 Hz"},
        {96000.99, "96000 Hz"},
        {-0.5, "0 Hz"},
        {9.2e18, "9200000000000000000 Hz"},
        {std::numeric_limits<double>::quiet_NaN(), "?"},
        {inf, "?"},
        {-inf, "?"},
        {9.3e18, "?"},
        {-9.3e18, "?"},
    };
    // Each case gets a fresh rig holding only this one device.
    for (const auto& c : cases) {
        AgentRig rig;
        sim::SimAudioDevice device{"d", "Dev", AudioTransport::usb, 0, 1};
        device.sampleRate = c.rate;
        auto id = rig.world.audio.addDevice(device);
        // Making the device the default output gives its line a fixed ending to search for.
        rig.world.audio.setDefaultOutput(id);
        auto text = Diagnose::text(rig.machine, rig.monitor);
        // On failure, the rate and the whole report are printed.
        EXPECT_NE(text.find(std::string("  Dev  [usb  out] ") + c.shown + " default output\n"),
                  std::string::npos)
            << c.rate << "\n"
            << text;
    }
}

// Control characters in a battery name are escaped in the printed list.
TEST(Diagnose, BatteryNamesEscapeControlCharacters) {
    AgentRig rig;
    rig.world.registry.add(battery({{"Product", std::string("a\tb\nc\x01"
                                                            "d\xc2\x85"
                                                            "e")},
                                    {"BatteryPercent", 5}}));
    auto text = Diagnose::text(rig.machine, rig.monitor);
    EXPECT_NE(text.find(R"(Battery entries in the I/O Registry: ["a\tb\nc\u{1}d\u{85}e: 5 %"])"
                        "\n"),
              std::string::npos)
        << text;
}

} // namespace
} // namespace tw::test
