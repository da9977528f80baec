/*
 * Exercises the simulated Bluetooth stack in World. Headphones are loaded from JSON or built with
 * quickHeadphone or droppingHeadphone, then paired, opened, closed, dropped, unpaired, powered off
 * or put to sleep while the virtual clock advances. Each test checks the connection state, the
 * IOReturn an open or close answers, whether the headphone's audio device exists, or the order in
 * which notifications arrive. Opens and closes are queued on the "tonwell.bluetooth" dispatch
 * queue, so they block in virtual time; a status still at -1 means the call has not returned yet.
 * The last test checks that Bluetooth calls, tool runs and hot-key handler results each keep at
 * most maxRecordedEntries entries.
 */
#include "Platform/Sim/RecentRecords.h"
#include "Platform/Sim/World.h"

#include <functional>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace tw;
using namespace tw::sim;

namespace {

// Opens the connection on the Bluetooth queue, as the agent does; `status` is written when it returns.
void openOnQueue(World& world, const std::string& address, IOReturn& status) {
    // The lambda captures `world` and `status` by reference and `address` by value. Both
    // referenced objects must therefore outlive the queued work, which runs only while the test
    // advances the clock.
    world.dispatch.queue("tonwell.bluetooth")->async([&world, address, &status] {
        // The status is assigned only when openConnection returns, after the headphone's open time
        // in virtual time. Until then the caller's variable keeps whatever value it was given.
        status = world.bluetooth.deviceWithAddressString(address)->openConnection();
    });
}

bool hasAudio(World& world, const std::string& key) {
    // Audio devices are keyed by the lower-case, dash-separated address plus ":output". deviceID
    // answers an empty optional while the headphone has no audio device.
    return world.audio.deviceID(key + ":output").has_value();
}

} // namespace

TEST(SimBluetooth, ScenarioHeadphoneShowsItsAudioDeviceAfterItsDelayAndLosesItOnDisconnect) {
    World world;
    // The headphone opens in 1.2 s, and its audio device appears 1.5 s after that.
    world.load(nlohmann::json::parse(R"({"headphones": [
        {"address": "4C:87:5D:1A:22:E0", "name": "Pebble Buds", "audio": {"delay": 1.5}}]})"));
    // The key is the lower-case, dash-separated form. The lookup below uses mixed case, and the
    // open uses upper-case colons, so address lookups accept either form.
    const std::string key = "4c-87-5d-1a-22-e0";
    auto device = world.bluetooth.deviceWithAddressString("4c-87-5D-1A-22-e0");
    ASSERT_TRUE(device);
    EXPECT_EQ(device->name(), "Pebble Buds");

    IOReturn status = -1;
    openOnQueue(world, "4C:87:5D:1A:22:E0", status);
    // The open started at 0 and finishes at 1.2 s, so at 1.1 s it is still pending and at 1.3 s it
    // is done.
    world.clock().advance(1.1);
    EXPECT_FALSE(device->isConnected());
    world.clock().advance(0.2);
    EXPECT_TRUE(device->isConnected());
    EXPECT_EQ(status, ioreturn::success);
    world.clock().advance(1.3); // audio at 2.7 s
    EXPECT_FALSE(hasAudio(world, key));
    world.clock().advance(0.2);
    EXPECT_TRUE(hasAudio(world, key));

    // A drop removes the audio device at once, with no clock advance needed.
    world.bluetooth.dropOnItsOwn(key);
    EXPECT_FALSE(hasAudio(world, key));
}

TEST(SimBluetooth, AudioOnlyAfterAReconnect) {
    World world;
    auto headphone = SimBluetooth::quickHeadphone("AA:00:00:00:00:01", "Alpha");
    // With this setting the first connection never gets audio, even after 30 s, while the next
    // connection gets it 0.8 s after connecting.
    headphone.audioAfter = {std::nullopt, 0.8};
    world.bluetooth.pair(headphone);
    world.bluetooth.connectOnItsOwn("aa-00-00-00-00-01");
    world.clock().advance(30);
    EXPECT_FALSE(hasAudio(world, "aa-00-00-00-00-01"));
    world.bluetooth.dropOnItsOwn("aa-00-00-00-00-01");
    world.bluetooth.connectOnItsOwn("aa-00-00-00-00-01");
    world.clock().advance(0.8);
    EXPECT_TRUE(hasAudio(world, "aa-00-00-00-00-01"));
}

TEST(SimBluetooth, PowerOffDropsConnectionsAndRefusesOpens) {
    World world;
    // A dropping headphone loses its link on its own: still connected at 179 s, gone at 180 s.
    auto a = SimBluetooth::droppingHeadphone("AA:00:00:00:00:01", "Alpha");
    a.connected = true;
    world.bluetooth.pair(a);
    world.clock().advance(179);
    EXPECT_TRUE(world.bluetooth.isConnected("aa-00-00-00-00-01"));
    world.clock().advance(1); // drops every few minutes
    EXPECT_FALSE(world.bluetooth.isConnected("aa-00-00-00-00-01"));

    world.bluetooth.connectOnItsOwn("aa-00-00-00-00-01");
    // Powering off disconnects at once. An open issued while powered off answers notReady within
    // the 5 s advance instead of connecting.
    world.bluetooth.setPowered(false);
    EXPECT_FALSE(world.bluetooth.isConnected("aa-00-00-00-00-01"));
    IOReturn status = -1;
    openOnQueue(world, "aa-00-00-00-00-01", status);
    world.clock().advance(5);
    EXPECT_EQ(status, ioreturn::notReady);
}

namespace {

// What happens to the device or to Bluetooth while a call runs.
enum class During { nothing, powerOff, powerCycle, unpair, drop, sleep };

// Applies `event` to the running World while a queued call is still blocked. Every case acts at
// once, without advancing the clock.
void happen(World& world, During event, const std::string& address) {
    switch (event) {
    case During::nothing:
        break;
    case During::powerOff:
        world.bluetooth.setPowered(false);
        break;
    case During::powerCycle:
        // The radio is back on when the call ends, yet the open table expects notReady. A power
        // cycle in the middle of the call is enough to fail it.
        world.bluetooth.setPowered(false);
        world.bluetooth.setPowered(true);
        break;
    case During::unpair:
        world.bluetooth.unpair(address);
        break;
    case During::drop:
        world.bluetooth.dropOnItsOwn(address);
        break;
    case During::sleep:
        world.power.sleep();
        break;
    }
}

// The normalized key form of the quick headphone's address, used both for lookups and for opens.
const std::string kAlpha = "aa-00-00-00-00-01";

} // namespace

// The status is the World's state at the end of the call, not at its start.
TEST(SimBluetooth, OpenResultIsDecidedWhenTheCallEnds) {
    // Each event is paired with the status the open must return. Only the case where nothing
    // happens connects.
    const std::pair<During, IOReturn> cases[] = {
        {During::nothing, ioreturn::success},     {During::powerOff, ioreturn::notReady},
        {During::powerCycle, ioreturn::notReady}, {During::unpair, ioreturn::noDevice},
        {During::drop, ioreturn::notFound},       {During::sleep, ioreturn::notFound},
    };
    for (auto [event, expected] : cases) {
        SCOPED_TRACE(static_cast<int>(event));
        World world;
        // Timeline: the open starts at 0, the event strikes at 0.5 s, the call is still blocked at
        // 1.1 s and answers at 1.2 s.
        world.bluetooth.pair(SimBluetooth::quickHeadphone("AA:00:00:00:00:01", "Alpha")); // opens in 1.2 s
        IOReturn status = -1;
        openOnQueue(world, kAlpha, status);
        world.clock().advance(0.5);
        happen(world, event, kAlpha);
        world.clock().advance(0.6);
        EXPECT_EQ(status, -1); // still blocked
        world.clock().advance(0.1);
        EXPECT_EQ(status, expected);
        // The link state must agree with the answer: connected exactly when the open succeeded.
        EXPECT_EQ(world.bluetooth.isConnected(kAlpha), expected == ioreturn::success);
    }
}

TEST(SimBluetooth, CloseResultIsDecidedWhenTheCallEnds) {
    // A drop during a close answers success because the link is already gone. Power off and unpair
    // answer as they would for an open.
    const std::pair<During, IOReturn> cases[] = {
        {During::nothing, ioreturn::success},
        {During::powerOff, ioreturn::notReady},
        {During::unpair, ioreturn::noDevice},
        {During::drop, ioreturn::success}, // nothing left to close
    };
    for (auto [event, expected] : cases) {
        SCOPED_TRACE(static_cast<int>(event));
        World world;
        auto alpha = SimBluetooth::quickHeadphone("AA:00:00:00:00:01", "Alpha");
        alpha.connected = true;
        world.bluetooth.pair(alpha);
        // The script makes the next running close take 1.0 s and answer error. The two 0.5 s
        // advances land exactly at its end.
        world.bluetooth.scriptClose(kAlpha, {{ioreturn::error, 1.0}});
        IOReturn status = -1;
        world.dispatch.queue("tonwell.bluetooth")->async([&] {
            status = world.bluetooth.deviceWithAddressString(kAlpha)->closeConnection();
        });
        world.clock().advance(0.5);
        happen(world, event, kAlpha);
        world.clock().advance(0.5);
        // With no event the scripted error stands; any event overrides the script with its own
        // outcome.
        EXPECT_EQ(status, event == During::nothing ? ioreturn::error : expected);
    }
}

// A scripted close outcome waits for a close that runs: closing a device that is not connected
// answers success at once and leaves the script alone.
TEST(SimBluetooth, ScriptedCloseIsUsedOnlyByACloseThatRuns) {
    World world;
    world.bluetooth.pair(SimBluetooth::quickHeadphone("AA:00:00:00:00:01", "Alpha"));
    world.bluetooth.scriptClose(kAlpha, {{ioreturn::error, 0.3}});
    auto device = world.bluetooth.deviceWithAddressString(kAlpha);
    // The device is paired but not connected, so the close answers success at once and the 0.3 s
    // error script stays queued.
    EXPECT_EQ(device->closeConnection(), ioreturn::success);
    world.bluetooth.connectOnItsOwn(kAlpha);
    // Now connected, the close consumes the script: it answers error and the link stays up.
    EXPECT_EQ(device->closeConnection(), ioreturn::error);
    EXPECT_TRUE(device->isConnected());
}

TEST(SimBluetooth, UnpairingAConnectedDeviceDeliversItsDisconnect) {
    World world;
    auto alpha = SimBluetooth::quickHeadphone("AA:00:00:00:00:01", "Alpha");
    alpha.connected = true;
    world.bluetooth.pair(alpha);
    // Every notification is delivered 0.5 s late, so the clock must advance 0.5 s before the
    // callback runs.
    world.bluetooth.setNotificationDelay(0.5);
    std::vector<std::optional<std::string>> notified;
    auto note = world.bluetooth.deviceWithAddressString(kAlpha)->registerForDisconnectNotification(
        [&](BluetoothNotification&, BluetoothDeviceRef device) {
            // addressString gives the address as it was paired, upper case with colons, not the
            // normalized key.
            notified.push_back(device->addressString());
        });
    world.bluetooth.unpair(kAlpha);
    world.clock().advance(0.5);
    EXPECT_EQ(notified, (std::vector<std::optional<std::string>>{"AA:00:00:00:00:01"}));
}

// Each notification has its own delay, so a late disconnect arrives after the next connect.
TEST(SimBluetooth, ALateDisconnectCanArriveAfterTheNextConnect) {
    World world;
    auto alpha = SimBluetooth::quickHeadphone("AA:00:00:00:00:01", "Alpha");
    alpha.connected = true;
    world.bluetooth.pair(alpha);
    std::vector<std::string> order;
    auto connects = world.bluetooth.registerForConnectNotifications(
        [&](BluetoothNotification&, BluetoothDeviceRef) { order.push_back("connect"); });
    auto disconnects = world.bluetooth.deviceWithAddressString(kAlpha)->registerForDisconnectNotification(
        [&](BluetoothNotification&, BluetoothDeviceRef) { order.push_back("disconnect"); });
    // The single 2.4 s entry applies to the next disconnect only. The drop at 0 is delivered at
    // 2.4 s, while the connect at 1 s is delivered promptly, so "connect" is recorded first.
    world.bluetooth.delayNotifications(kAlpha, SimBluetooth::Notice::disconnect, {2.4});
    world.bluetooth.dropOnItsOwn(kAlpha);
    world.clock().advance(1);
    world.bluetooth.connectOnItsOwn(kAlpha);
    world.clock().advance(2);
    EXPECT_EQ(order, (std::vector<std::string>{"connect", "disconnect"}));
    // The scripted delay is used up; the next one is prompt again.
    world.bluetooth.dropOnItsOwn(kAlpha);
    // runDue delivers only what is due now without advancing time. The second disconnect has no
    // scripted delay left, so it is already due.
    world.clock().runDue();
    EXPECT_EQ(order, (std::vector<std::string>{"connect", "disconnect", "disconnect"}));
}

TEST(SimBluetooth, SleepDropsLinksThatAreNotKeptAndWakeRefusesOpensForAWhile) {
    World world;
    // Opens are refused for 2.5 s after wake. Only Bravo keeps its link through sleep.
    world.load(nlohmann::json::parse(R"({"bluetooth": {"refusesOpensAfterWake": 2.5}, "headphones": [
        {"address": "AA:00:00:00:00:01", "name": "Alpha"},
        {"address": "AA:00:00:00:00:02", "name": "Bravo", "keepsLinkInSleep": true}]})"));
    for (auto key : {kAlpha, std::string("aa-00-00-00-00-02")})
        world.bluetooth.connectOnItsOwn(key);
    world.power.sleep();
    EXPECT_FALSE(world.bluetooth.isConnected(kAlpha));
    EXPECT_TRUE(world.bluetooth.isConnected("aa-00-00-00-00-02"));
    world.clock().advance(600);
    world.power.wake();
    std::vector<IOReturn> statuses(3, -1);
    // The waits are cumulative: opens at 0 and 2.4 s after wake fall inside the 2.5 s window and
    // answer notReady at once, while the open at 2.5 s is accepted and blocks.
    const double waits[] = {0.0, 2.4, 0.1};
    for (std::size_t i = 0; i < statuses.size(); ++i) {
        world.clock().advance(waits[i]);
        openOnQueue(world, kAlpha, statuses[i]);
        world.clock().runDue(); // a refused open answers at once
    }
    EXPECT_EQ(statuses, (std::vector<IOReturn>{ioreturn::notReady, ioreturn::notReady, -1}));
    // The accepted open finishes 1.2 s after it started, like any quick headphone's open.
    world.clock().advance(1.2);
    EXPECT_TRUE(world.bluetooth.isConnected(kAlpha));
}

// The agent runs on the simulated Mac for days: every record face keeps its recent entries, not all.
TEST(SimRecords, KeepTheRecentEntries) {
    // Each row names a record list, an action that appends to it, and a way to read the list's
    // current size.
    const struct {
        const char* name;
        std::function<void(World&)> act;
        std::function<std::size_t(World&)> size;
    } records[] = {
        {"Bluetooth calls",
         [](World& w) { w.bluetooth.deviceWithAddressString(kAlpha)->closeConnection(); },
         [](World& w) { return w.bluetooth.calls().size(); }},
        {"tool runs",
         [](World& w) { w.tools.run(World::systemProfilerPath, {}, 10); },
         [](World& w) { return w.tools.calls(World::systemProfilerPath).size(); }},
        {"hot-key handler results",
         [](World& w) { w.hotKeys.pressUnreadable(); },
         [](World& w) { return w.hotKeys.handlerResults().size(); }},
    };
    for (const auto& r : records) {
        World world;
        world.bluetooth.pair(SimBluetooth::quickHeadphone("AA:00:00:00:00:01", "Alpha"));
        // A handler must be installed for pressUnreadable to produce handler results.
        world.hotKeys.installHotKeyPressedHandler([](auto&) { return OSStatus(0); });
        // Three times the limit in appends, one second apart. The size may end anywhere from half
        // the limit up to the limit, so trimming may drop entries in batches.
        const std::size_t total = maxRecordedEntries * 3;
        for (std::size_t i = 0; i < total; ++i) {
            r.act(world);
            world.clock().advance(1);
        }
        EXPECT_LE(r.size(world), maxRecordedEntries) << r.name;
        EXPECT_GE(r.size(world), maxRecordedEntries / 2) << r.name;
    }
    World world;
    world.bluetooth.pair(SimBluetooth::quickHeadphone("AA:00:00:00:00:01", "Alpha"));
    for (int i = 0; i < 3; ++i) {
        world.bluetooth.deviceWithAddressString(kAlpha)->closeConnection();
        world.clock().advance(1);
    }
    // Three closes at 0, 1 and 2 s: trimming must keep the newest call, recorded at 2.0.
    EXPECT_EQ(world.bluetooth.calls().back().time, 2.0); // the newest stays
}
