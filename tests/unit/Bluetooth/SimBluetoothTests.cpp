#include "Platform/Sim/World.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace tw;
using namespace tw::sim;

namespace {

// Opens the connection on the Bluetooth queue, as the agent does; `status` is written when it returns.
void openOnQueue(World& world, const std::string& address, IOReturn& status) {
    world.dispatch.queue("tonwell.bluetooth")->async([&world, address, &status] {
        status = world.bluetooth.deviceWithAddressString(address)->openConnection();
    });
}

bool hasAudio(World& world, const std::string& key) {
    return world.audio.deviceID(key + ":output").has_value();
}

} // namespace

TEST(SimBluetooth, ScenarioHeadphoneShowsItsAudioDeviceAfterItsDelayAndLosesItOnDisconnect) {
    World world;
    world.load(nlohmann::json::parse(R"({"headphones": [
        {"address": "4C:87:5D:1A:22:E0", "name": "Pebble Buds", "audio": {"delay": 1.5}}]})"));
    const std::string key = "4c-87-5d-1a-22-e0";
    auto device = world.bluetooth.deviceWithAddressString("4c-87-5D-1A-22-e0");
    ASSERT_TRUE(device);
    EXPECT_EQ(device->name(), "Pebble Buds");

    IOReturn status = -1;
    openOnQueue(world, "4C:87:5D:1A:22:E0", status);
    world.clock().advance(1.1);
    EXPECT_FALSE(device->isConnected());
    world.clock().advance(0.2);
    EXPECT_TRUE(device->isConnected());
    EXPECT_EQ(status, ioreturn::success);
    world.clock().advance(1.3); // audio at 2.7 s
    EXPECT_FALSE(hasAudio(world, key));
    world.clock().advance(0.2);
    EXPECT_TRUE(hasAudio(world, key));

    world.bluetooth.dropOnItsOwn(key);
    EXPECT_FALSE(hasAudio(world, key));
}

TEST(SimBluetooth, AudioOnlyAfterAReconnect) {
    World world;
    auto headphone = SimBluetooth::quickHeadphone("AA:00:00:00:00:01", "Alpha");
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
    auto a = SimBluetooth::droppingHeadphone("AA:00:00:00:00:01", "Alpha");
    a.connected = true;
    world.bluetooth.pair(a);
    world.clock().advance(179);
    EXPECT_TRUE(world.bluetooth.isConnected("aa-00-00-00-00-01"));
    world.clock().advance(1); // drops every few minutes
    EXPECT_FALSE(world.bluetooth.isConnected("aa-00-00-00-00-01"));

    world.bluetooth.connectOnItsOwn("aa-00-00-00-00-01");
    world.bluetooth.setPowered(false);
    EXPECT_FALSE(world.bluetooth.isConnected("aa-00-00-00-00-01"));
    IOReturn status = -1;
    openOnQueue(world, "aa-00-00-00-00-01", status);
    world.clock().advance(5);
    EXPECT_EQ(status, ioreturn::notReady);
}
