/*
 * Tests how battery levels are read and cached: BatteryLevels' badge, summary and freshness;
 * Battery's parsing of percent text, registry properties and system_profiler JSON; and
 * BatteryCache refreshes over a simulated World. The parse tests feed literal inputs and compare
 * against tables. The cache tests share BatteryRig, which pairs two connected headphones, installs
 * the log and counts change notices. Each cache test sets battery values in the World, calls
 * refresh, then advances the virtual clock so the asynchronous reads finish before it inspects the
 * cache.
 */
#include "Core/Bluetooth/Battery.h"
#include "Core/Bluetooth/BatteryCache.h"
#include "Core/Log.h"
#include "Platform/Sim/SimBundle.h"
#include "Platform/Sim/SimSystemLog.h"
#include "Platform/Sim/SimUnicodeText.h"
#include "Platform/Sim/World.h"

#include <gtest/gtest.h>
#include <limits>
#include <nlohmann/json.hpp>

namespace tw::test {
namespace {

using Levels = std::optional<int>;
using sim::World;
// Short alias so the table rows below stay one line each.
constexpr auto none = std::nullopt;

// One SimUnicodeText, built on first call and shared by every percent and profiler parse in this
// file.
const UnicodeText& unicode() {
    static const sim::SimUnicodeText text;
    return text;
}

// Fields go in the order left, right, case, single; the fifth member is left value-initialized.
BatteryLevels reading(Levels left, Levels right, Levels caseLevel, Levels single) {
    return {left, right, caseLevel, single, {}};
}

// The rows pin the rules. With both earbuds, the badge is the lower value (80 and 75 give 75; 0
// and 100 give 0). Otherwise it is the earbud present, then single; a case value alone gives no
// badge. The summary joins L, R and Case with a middle dot. It shows single only when all three
// are absent, so (90, -, -, 30) reads "L 90 %" and (-, -, 40, 60) reads "Case 40 %" with badge 60.
TEST(BatteryLevels, BadgeAndSummary) {
    struct Case {
        BatteryLevels levels;
        Levels badge;
        std::string summary;
    } cases[] = {
        {reading(80, 75, none, none), 75, "L 80 % \u00b7 R 75 %"},
        {reading(80, 75, 50, none), 75, "L 80 % \u00b7 R 75 % \u00b7 Case 50 %"},
        {reading(none, 75, 50, none), 75, "R 75 % \u00b7 Case 50 %"},
        {reading(90, none, none, 30), 90, "L 90 %"},
        {reading(none, none, none, 60), 60, "60 %"},
        {reading(none, none, 40, 60), 60, "Case 40 %"},
        {reading(none, none, 40, none), none, "Case 40 %"},
        {reading(0, 100, none, none), 0, "L 0 % \u00b7 R 100 %"},
        {reading(none, none, none, none), none, ""},
    };
    // The badge check prints the summary so a failing row can be told apart.
    for (const auto& c : cases) {
        EXPECT_EQ(c.levels.badge(), c.badge) << c.summary;
        EXPECT_EQ(c.levels.summary(), c.summary);
    }
}

// 599 s after readAt is still fresh and 600 s is not, so the ten-minute bound is exclusive.
TEST(BatteryLevels, FreshForLessThanTenMinutes) {
    BatteryLevels levels = reading(50, 50, none, none);
    levels.readAt = World().clock().date();
    EXPECT_TRUE(levels.isFresh(levels.readAt + std::chrono::seconds(599)));
    EXPECT_FALSE(levels.isFresh(levels.readAt + std::chrono::seconds(600)));
}

// Every number character counts, of any script; only ASCII digits spell a value.
TEST(BatteryPercent, ReadsOneRunOfDigitsWithinRange) {
    // A single run of ASCII digits from 0 to 100 is read, so leading zeros are fine ("0080%" is
    // 80) and a leading minus is not a digit ("-5%" is 5). Two runs ("50-60", "1 2") give nothing.
    // So do 101 and a twenty-digit run, which must fail rather than overflow.
    struct Case {
        std::string text;
        Levels value;
    } cases[] = {
        {"80%", 80},
        {"100 %", 100},
        {"0%", 0},
        {"7", 7},
        {" 45 % ", 45},
        {"50-60%", none},
        {"1 2%", none},
        {"101%", none},
        {"%", none},
        {"", none},
        {"99999999999999999999%", none},
        {"-5%", 5},
        {"0080%", 80},
        {"8\u0660%", none},      // ARABIC-INDIC DIGIT ZERO after the 8
        {"\u0668\u0660%", none}, // 80 in Arabic-Indic digits
        {"\u216b", none},        // ROMAN NUMERAL TWELVE
        {"80\u066a", 80},        // ARABIC PERCENT SIGN is no number
        {"8\u00a00%", none},     // a no-break space between digits ends the run
    };
    // The text is printed on failure because several rows differ only in characters that look
    // alike.
    for (const auto& c : cases)
        EXPECT_EQ(Battery::percent(c.text, unicode()), c.value) << c.text;
}

// Only numbers count as levels; "80" as a string is ignored. Product and DeviceAddress are kept
// only when they are strings. Single takes BatteryPercentSingle, then BatteryPercentCombined, then
// BatteryPercent, skipping values that fail. An entry exists only if at least one level survives,
// whatever names it carries.
TEST(BatteryParse, RegistryPropertiesTable) {
    struct Case {
        const char* what;
        PlistDictionary properties;
        bool entry;
        BatteryLevels levels;
        std::optional<std::string> name, address;
    } cases[] = {
        {"earbuds and case",
         {{"BatteryPercentLeft", 80},
          {"BatteryPercentRight", 75},
          {"BatteryPercentCase", 50},
          {"Product", "Buds"},
          {"DeviceAddress", "AA-BB"}},
         true,
         reading(80, 75, 50, none),
         "Buds",
         "AA-BB"},
        {"strings are not numbers",
         {{"BatteryPercentLeft", "80"},
          {"BatteryPercentSingle", 60},
          {"Product", 7},
          {"DeviceAddress", true}},
         true,
         reading(none, none, none, 60),
         none,
         none},
        {"single falls back in order",
         {{"BatteryPercentCombined", "x"}, {"BatteryPercent", 33}},
         true,
         reading(none, none, none, 33),
         none,
         none},
        {"combined before plain",
         {{"BatteryPercentCombined", 44}, {"BatteryPercent", 33}},
         true,
         reading(none, none, none, 44),
         none,
         none},
        {"no levels",
         {{"Product", "Mouse"}, {"DeviceAddress", "AA"}, {"BatteryPercentLeft", "80"}},
         false,
         {},
         none,
         none},
        // A level lies in 0...100; a real one is cut to its whole part.
        {"out of range or not finite",
         {{"BatteryPercentLeft", 255},
          {"BatteryPercentRight", -1},
          {"BatteryPercentCase", std::numeric_limits<double>::quiet_NaN()},
          {"BatteryPercentSingle", 1e300},
          {"BatteryPercentCombined", 100.5},
          {"BatteryPercent", -0.5}},
         false,
         {},
         none,
         none},
        {"the edges and reals within",
         {{"BatteryPercentLeft", 0},
          {"BatteryPercentRight", 100},
          {"BatteryPercentCase", 42.9},
          {"BatteryPercentSingle", std::numeric_limits<double>::infinity()},
          {"BatteryPercent", 100.0}},
         true,
         reading(0, 100, 42, 100),
         none,
         none},
    };
    for (const auto& c : cases) {
        // A valid level is checked before it is cut: -0.5 is rejected even though its whole part
        // would be 0. 42.9 becomes 42. An infinite Single fails, so the plain 100.0 fills single.
        auto entry = Battery::parseRegistry(c.properties, {});
        ASSERT_EQ(entry.has_value(), c.entry) << c.what;
        // Rows expected to produce no entry stop here, so the dereferences below only see real
        // entries.
        if (!entry)
            continue;
        EXPECT_EQ(entry->levels, c.levels) << c.what;
        EXPECT_EQ(entry->name, c.name) << c.what;
        EXPECT_EQ(entry->address, c.address) << c.what;
    }
}

// Builds {"SPBluetoothDataType": [{"device_connected": [...]}]}, the shape the profiler parser
// reads. Each device object maps a display name to its properties.
std::string profilerJson(const std::vector<nlohmann::json>& devices) {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& device : devices)
        list.push_back(device);
    nlohmann::json section = nlohmann::json::object();
    section["device_connected"] = list;
    nlohmann::json top = nlohmann::json::object();
    top["SPBluetoothDataType"] = nlohmann::json::array({section});
    return top.dump();
}

// Every row but the first yields nothing. A malformed element anywhere rejects the whole output,
// not just that element: {good, 5} gives 0 even though good alone gives 1. Levels must be percent
// strings in ASCII digits. A good document padded to maxSystemProfilerOutput spaces is refused by
// size.
TEST(BatteryParse, SystemProfilerMalformedInputs) {
    nlohmann::json good{
        {"Buds", {{"device_address", "AA:BB:CC:DD:EE:01"}, {"device_batteryLevelLeft", "80%"}}}};
    struct Case {
        const char* what;
        std::string data;
        std::size_t entries;
    } cases[] = {
        {"a good device", profilerJson({good}), 1},
        {"not JSON", "{\"SPBluetoothDataType\": [", 0},
        {"empty", "", 0},
        {"top level an array", "[" + profilerJson({good}) + "]", 0},
        {"data type not an array", R"({"SPBluetoothDataType": {"device_connected": []}})", 0},
        {"data type holds a non-object",
         "{\"SPBluetoothDataType\": [1, " +
             nlohmann::json::parse(profilerJson({good}))["SPBluetoothDataType"][0].dump() + "]}",
         0},
        {"device list not an array", R"({"SPBluetoothDataType": [{"device_connected": {"a": 1}}]})", 0},
        {"device list holds a non-object", profilerJson({good, 5}), 0},
        {"not a device_ member",
         nlohmann::json{{"SPBluetoothDataType", {{{"controller", nlohmann::json::array({good})}}}}}.dump(),
         0},
        {"device not an object", profilerJson({{{"Buds", "AA"}}}), 0},
        {"missing address", profilerJson({{{"Buds", {{"device_batteryLevelLeft", "80%"}}}}}), 0},
        {"address a number",
         profilerJson({{{"Buds", {{"device_address", 12}, {"device_batteryLevelLeft", "80%"}}}}}), 0},
        {"level a number",
         profilerJson({{{"Buds", {{"device_address", "AA"}, {"device_batteryLevelLeft", 80}}}}}), 0},
        {"level a range",
         profilerJson({{{"Buds", {{"device_address", "AA"}, {"device_batteryLevelMain", "50-60%"}}}}}), 0},
        {"level in another script",
         profilerJson({{{"Buds", {{"device_address", "AA"}, {"device_batteryLevelMain", "8\u0660%"}}}}}),
         0},
        {"oversized", profilerJson({good}) + std::string(Battery::maxSystemProfilerOutput, ' '), 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Battery::parseSystemProfiler(c.data, {}, unicode()).size(), c.entries) << c.what;
}

// Both device_connected and device_not_connected are read. Addresses are keyed in lower case with
// dashes, so "AA:BB:…:01" and "aa-bb-…-01" collide, and the later device replaces the earlier one
// whole.
TEST(BatteryParse, SystemProfilerReadsEveryListAndLaterDevicesWin) {
    nlohmann::json data{
        {"SPBluetoothDataType",
         {{{"device_connected",
            {{{"Buds", {{"device_address", "AA:BB:CC:DD:EE:01"}, {"device_batteryLevelLeft", "80%"}}}},
             {{"Buds again",
               {{"device_address", "aa-bb-cc-dd-ee-01"}, {"device_batteryLevelCase", "40 %"}}}}}},
           {"device_not_connected",
            {{{"Speaker",
               {{"device_address", "AA:BB:CC:DD:EE:02"}, {"device_batteryLevelMain", "60%"}}}}}}}}}};
    auto found = Battery::parseSystemProfiler(data.dump(), {}, unicode());
    ASSERT_EQ(found.size(), 2u);
    // Only the later device's case value is left; the first device's left 80 is not merged in.
    EXPECT_EQ(found["aa-bb-cc-dd-ee-01"], reading(none, none, 40, none));
    // A device_batteryLevelMain value lands in single.
    EXPECT_EQ(found["aa-bb-cc-dd-ee-02"], reading(none, none, none, 60));
}

// The display form of each address, as passed to the cache's device list.
const std::string kBuds = "AA:BB:CC:DD:EE:01";
// The lower-case, dash-separated key the cache and the parsers use for the same device.
const std::string kBudsKey = "aa-bb-cc-dd-ee-01";
const std::string kSpeaker = "AA:BB:CC:DD:EE:02";
const std::string kSpeakerKey = "aa-bb-cc-dd-ee-02";

// A World with two connected headphones and a cache over it.
struct BatteryRig {
    World world;
    // Declared after world, so member order guarantees world exists when this reference binds.
    sim::VirtualClock& clock = world.clock();
    sim::SimSystemLog systemLog;
    sim::SimBundle bundle;
    // Built after clock and world for the same reason; it reads the World's registry, tools and
    // Unicode text.
    BatteryCache cache{clock, world.registry, world.tools, world.unicodeText};
    // Incremented by cache.onChange, so tests can count how many refreshes actually changed
    // something.
    int changes = 0;
    // Address and name pairs handed to every cache.refresh call.
    std::vector<BatteryCache::Device> devices{{kBuds, "Buds"}, {kSpeaker, "Speaker"}};

    BatteryRig() {
        // Sends log output to systemLog, where the hung-profiler test reads it back.
        Log::install(systemLog, bundle, clock, std::nullopt);
        for (const auto& [address, name] : {std::pair{kBuds, "Buds"}, std::pair{kSpeaker, "Speaker"}}) {
            auto headphone = sim::SimBluetooth::quickHeadphone(address, name);
            headphone.connected = true;
            world.bluetooth.pair(headphone);
        }
        cache.onChange = [this] { ++changes; };
        clock.advance(1000); // well past any profiler window of the past
    }
    // Undoes the install in the constructor, so the next rig starts with its own log.
    ~BatteryRig() { Log::reset(); }

    // Counts the profiler launches the simulated tool runner has recorded.
    std::size_t profilerRuns() const { return world.tools.calls(World::systemProfilerPath).size(); }
    // Refreshes and lets the read finish.
    void refresh(double wait = 30) {
        cache.refresh(devices);
        clock.advance(wait);
    }
    // Returns a copy, or nullopt when the key is absent, so tests can ASSERT on presence before
    // using the value.
    std::optional<BatteryLevels> levels(const std::string& key) const {
        auto it = cache.levels().find(key);
        if (it == cache.levels().end())
            return std::nullopt;
        return it->second;
    }
};

// The registry covers both devices, so the profiler never runs. Both devices update in one
// refresh, yet onChange fires once.
TEST(BatteryCache, RegistryCoversAllAndProfilerWindowStillCounts) {
    BatteryRig rig;
    rig.world.setBattery(kBuds, {80, 75, 50, none, true});
    rig.world.setBattery(kSpeaker, {none, none, none, 60, true});
    rig.refresh(1);
    EXPECT_FALSE(rig.cache.refreshing());
    EXPECT_EQ(rig.profilerRuns(), 0u);
    EXPECT_EQ(rig.levels(kBudsKey)->summary(), "L 80 % \u00b7 R 75 % \u00b7 Case 50 %");
    EXPECT_EQ(rig.levels(kSpeakerKey)->badge(), 60);
    EXPECT_EQ(rig.changes, 1);

    // The window was used: within 60 s the registry's miss does not start the profiler.
    rig.world.setBattery(kSpeaker, {none, none, none, 60, false});
    // This refresh starts 1 s after the first; 59.5 s more puts the clock at 60.5 s when the next
    // refresh begins.
    rig.refresh(59.5);
    EXPECT_EQ(rig.profilerRuns(), 0u);
    rig.refresh(30); // 60.5 s after the first refresh began
    EXPECT_EQ(rig.profilerRuns(), 1u);
}

// The registry's 10 beats the profiler's 80 for the buds. The profiler still runs once, for the
// speaker the registry lacks.
TEST(BatteryCache, ProfilerFillsOnlyWhatTheRegistryMissed) {
    BatteryRig rig;
    // The registry says 10 for the buds; the profiler would say 80.
    rig.world.setBattery(kBuds, {80, 80, none, none, false});
    rig.world.registry.add(
        {World::batteryServiceClass,
         PlistDictionary{{"DeviceAddress", kBuds}, {"BatteryPercentLeft", 10}, {"BatteryPercentRight", 10}}});
    rig.world.setBattery(kSpeaker, {none, none, none, 60, false});
    rig.refresh();
    EXPECT_EQ(rig.profilerRuns(), 1u);
    EXPECT_EQ(rig.levels(kBudsKey)->badge(), 10);
    EXPECT_EQ(rig.levels(kSpeakerKey)->badge(), 60);
}

// Without an address, an entry matches a device only by exact, case-sensitive Product name.
// "speaker" matches nothing, and the entry with neither name nor address is dropped, leaving one
// level.
TEST(BatteryCache, RegistryEntryWithoutAddressMatchesByExactName) {
    BatteryRig rig;
    rig.world.registry.add(
        {World::batteryServiceClass, PlistDictionary{{"Product", "Speaker"}, {"BatteryPercent", 55}}});
    rig.world.registry.add(
        {World::batteryServiceClass, PlistDictionary{{"Product", "speaker"}, {"BatteryPercent", 11}}});
    rig.world.registry.add({World::batteryServiceClass, PlistDictionary{{"BatteryPercent", 22}}});
    rig.refresh();
    EXPECT_EQ(rig.cache.levels().size(), 1u);
    EXPECT_EQ(rig.levels(kSpeakerKey)->single, 55);
}

// The second refresh arrives while the profiler is running and is ignored. The registry is read
// once and the profiler runs once, and the first run's result still lands.
TEST(BatteryCache, RefreshWhileOneRunsIsDropped) {
    BatteryRig rig;
    rig.world.setBattery(kBuds, {80, 75, none, none, false});
    rig.cache.refresh(rig.devices);
    rig.clock.advance(1); // the profiler is still running
    EXPECT_TRUE(rig.cache.refreshing());
    rig.cache.refresh(rig.devices);
    rig.clock.advance(30);
    EXPECT_EQ(rig.world.registry.reads(), 1);
    EXPECT_EQ(rig.profilerRuns(), 1u);
    EXPECT_FALSE(rig.cache.refreshing());
    EXPECT_EQ(rig.levels(kBudsKey)->badge(), 75);
}

// Identical values 400 s later move readAt forward without a notice; a one-point drop from 80 to
// 79 does notify.
TEST(BatteryCache, UnchangedLevelsRenewWithoutNotice) {
    BatteryRig rig;
    rig.world.setBattery(kBuds, {80, 75, none, none, true});
    rig.refresh();
    auto first = rig.levels(kBudsKey)->readAt;
    rig.refresh(400);
    EXPECT_EQ(rig.changes, 1);
    EXPECT_GT(rig.levels(kBudsKey)->readAt, first);
    rig.world.setBattery(kBuds, {79, 75, none, none, true});
    rig.refresh();
    EXPECT_EQ(rig.changes, 2);
}

// The reading is taken at time T with the clock at T+1. After 597 s and a refresh that brings
// nothing new, the clock is at T+599, still fresh. One more second reaches 600, which is stale,
// yet the entry and its badge stay.
TEST(BatteryCache, OldReadingIsHiddenButKept) {
    BatteryRig rig;
    rig.world.setBattery(kBuds, {80, 75, none, none, true});
    rig.refresh(1);
    // The headphone disconnects: no more readings arrive.
    rig.world.bluetooth.dropOnItsOwn(kBuds);
    rig.clock.advance(597);
    rig.refresh(1);
    ASSERT_TRUE(rig.levels(kBudsKey));
    EXPECT_TRUE(rig.levels(kBudsKey)->isFresh(rig.clock.date()));
    rig.clock.advance(1);
    ASSERT_TRUE(rig.levels(kBudsKey));
    EXPECT_FALSE(rig.levels(kBudsKey)->isFresh(rig.clock.date()));
    EXPECT_EQ(rig.levels(kBudsKey)->badge(), 75);
}

// Just before systemProfilerTimeout the hung process is still running. Half a second past it, the
// process is gone, the refresh is over with no levels, and one log line names system_profiler.
TEST(BatteryCache, HungProfilerEndsWithinItsLimitAndTheNextRefreshWorks) {
    BatteryRig rig;
    rig.world.setBattery(kBuds, {80, 75, none, none, false});
    sim::SimProcessRunner::Behaviour hung;
    hung.hangs = true;
    rig.world.tools.setBehaviour(World::systemProfilerPath, hung);
    rig.cache.refresh(rig.devices);
    rig.clock.advance(Battery::systemProfilerTimeout - 0.5);
    EXPECT_TRUE(rig.cache.refreshing());
    EXPECT_EQ(rig.world.tools.running(), 1);
    rig.clock.advance(1);
    EXPECT_FALSE(rig.cache.refreshing());
    EXPECT_EQ(rig.world.tools.running(), 0);
    EXPECT_TRUE(rig.cache.levels().empty());
    auto lines = rig.systemLog.messages();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("system_profiler"), std::string::npos);

    rig.world.tools.setBehaviour(World::systemProfilerPath, {});
    // Moves past the 60 s window used by the hung run, so the next refresh may start the profiler
    // again.
    rig.clock.advance(60);
    rig.refresh();
    EXPECT_EQ(rig.profilerRuns(), 2u);
    EXPECT_EQ(rig.levels(kBudsKey)->badge(), 75);
}

// The registry match fails and the profiler fails to start; the refresh still ends, with no levels
// and no notice.
TEST(BatteryCache, FailingSourcesYieldNoReadings) {
    BatteryRig rig;
    rig.world.setBattery(kBuds, {80, 75, none, none, true});
    rig.world.registry.failMatching();
    sim::SimProcessRunner::Behaviour fails;
    fails.failsToStart = true;
    rig.world.tools.setBehaviour(World::systemProfilerPath, fails);
    rig.refresh();
    EXPECT_FALSE(rig.cache.refreshing());
    EXPECT_TRUE(rig.cache.levels().empty());
    EXPECT_EQ(rig.changes, 0);
}

// A tool's output cut at the runner's bound still starts with whole JSON; it must not be taken for whole.
TEST(BatteryParse, ProfilerOutputCutAtTheRunnersBoundIsNotTaken) {
    World world;
    nlohmann::json buds{{"Buds", {{"device_address", kBuds}, {"device_batteryLevelLeft", "80%"}}}};
    sim::SimProcessRunner::Behaviour padded;
    // Padding pushes the output past the runner's bound, so the runner cuts it and the read
    // refuses what is left.
    padded.output = profilerJson({buds}) + std::string(ProcessRunner::maxStandardOutput, ' ');
    world.tools.setBehaviour(World::systemProfilerPath, padded);
    EXPECT_TRUE(Battery::readSystemProfiler(world.tools, {}, world.unicodeText).empty());
    // Output of exactly maxStandardOutput bytes is accepted and yields the one device.
    padded.output->resize(ProcessRunner::maxStandardOutput);
    world.tools.setBehaviour(World::systemProfilerPath, padded);
    EXPECT_EQ(Battery::readSystemProfiler(world.tools, {}, world.unicodeText).size(), 1u);
}

// The cache is destroyed while its read is pending; the test expects no tool left running after 30
// s.
TEST(BatteryCache, ReadOfAGoneCacheIsDropped) {
    World world;
    auto cache =
        std::make_unique<BatteryCache>(world.clock(), world.registry, world.tools, world.unicodeText);
    cache->refresh({{kBuds, "Buds"}});
    cache.reset();
    world.clock().advance(30); // must not touch the gone cache
    EXPECT_EQ(world.tools.running(), 0);
}

TEST(WorldBattery, ScenarioKeysReachRegistryAndProfiler) {
    World world;
    world.load(nlohmann::json::parse(R"({
        "headphones": [
            {"address": "AA:BB:CC:DD:EE:01", "name": "Buds", "battery": {"left": 80, "right": 75, "case": 50}},
            {"address": "AA:BB:CC:DD:EE:02", "name": "Speaker", "battery": {"single": 60, "registry": false}}
        ],
        "systemProfiler": {"seconds": 4}
    })"));
    world.bluetooth.connectOnItsOwn(kBuds);
    world.bluetooth.connectOnItsOwn(kSpeaker);
    world.clock().advance(5);

    // Speaker has "registry": false in the scenario, so only the buds publish a battery service.
    auto services = world.registry.matchingServices(World::batteryServiceClass);
    ASSERT_TRUE(services);
    ASSERT_EQ(services->size(), 1u);
    EXPECT_EQ(*(*services)[0]->at("BatteryPercentCase").asInteger(), 50);

    // The scenario's systemProfiler seconds reaches the tool's behaviour.
    EXPECT_EQ(world.tools.behaviour(World::systemProfilerPath).seconds, 4);
    auto out = world.tools.run(World::systemProfilerPath,
                               {"SPBluetoothDataType", "-json", "-detailLevel", "basic"}, 10);
    ASSERT_EQ(out.exitStatus, 0);
    auto json = nlohmann::json::parse(out.standardOutput);
    // Speaker is second in device_connected, and its single value appears as
    // device_batteryLevelMain.
    EXPECT_EQ(json["SPBluetoothDataType"][0]["device_connected"][1]["Speaker"]["device_batteryLevelMain"],
              "60%");
    auto found = Battery::parseSystemProfiler(out.standardOutput, {}, world.unicodeText);
    EXPECT_EQ(found.size(), 2u);

    // Disconnected devices are listed apart, without values.
    world.bluetooth.dropOnItsOwn(kSpeaker);
    world.clock().advance(1);
    json = nlohmann::json::parse(
        world.tools
            .run(World::systemProfilerPath, {"SPBluetoothDataType", "-json", "-detailLevel", "basic"}, 10)
            .standardOutput);
    EXPECT_FALSE(json["SPBluetoothDataType"][0]["device_not_connected"][0]["Speaker"].contains(
        "device_batteryLevelMain"));
}

} // namespace
} // namespace tw::test
