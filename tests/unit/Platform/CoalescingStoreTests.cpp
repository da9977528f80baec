#include "Platform/CoalescingStore.h"
#include "Platform/Sim/MemoryStore.h"
#include "Platform/Sim/RecordingNotificationCenter.h"
#include "Platform/Sim/SimBundle.h"
#include "Platform/Sim/SimDistributedBus.h"
#include "Platform/Sim/VirtualClock.h"
#include "Shared/Settings.h"
#include "Shared/Shared.h"

#include <gtest/gtest.h>
#include <vector>

namespace tw {
namespace {

// The file every program reads, counting the writes that reach it and the batches they came in.
struct CountingStore : sim::MemoryStore {
    int writes = 0;
    int applies = 0;
    void apply(Changes changes) override {
        ++applies;
        MemoryStore::apply(std::move(changes));
    }
    void set(const std::string& key, PlistValue value) override {
        ++writes;
        MemoryStore::set(key, std::move(value));
    }
    void remove(const std::string& key) override {
        ++writes;
        MemoryStore::remove(key);
    }
};

struct Coalescing : ::testing::Test {
    sim::VirtualClock clock;
    CountingStore file;
    std::unique_ptr<CoalescingStore> store = std::make_unique<CoalescingStore>(file, clock);
};

TEST_F(Coalescing, WritesOfOneMomentReachTheFileOnceAndAreReadAtOnce) {
    for (int i = 1; i <= 120; ++i) {
        store->set("gain", double(i) / 120);
        EXPECT_EQ(store->real("gain"), double(i) / 120);
        clock.advance(CoalescingStore::defaultDelay / 8);
    }
    // One hand-on per delay, each with the newest value of its moment.
    EXPECT_EQ(file.writes, 15);
    EXPECT_EQ(file.real("gain"), 1.0);
    EXPECT_FALSE(store->holdsWrites());

    store->set("other", true);
    store->remove("gain");
    EXPECT_FALSE(store->object("gain"));
    EXPECT_TRUE(file.object("gain")) << "not handed on yet";
    const int applies = file.applies;
    clock.advance(CoalescingStore::defaultDelay);
    EXPECT_FALSE(file.object("gain"));
    EXPECT_TRUE(file.boolean("other"));
    EXPECT_EQ(file.applies, applies + 1) << "a moment's writes reach the file together";
}

TEST_F(Coalescing, SynchronizeAndTheDestructorHandEverythingOn) {
    store->set("a", 1.0);
    EXPECT_TRUE(store->synchronize());
    EXPECT_EQ(file.real("a"), 1.0);
    store->set("b", 2.0);
    store.reset();
    EXPECT_EQ(file.real("b"), 2.0);
    // The scheduled hand-on of a store that is gone does nothing.
    clock.advance(1);
    EXPECT_EQ(file.writes, 2);
}

// The settings program writes through the coalescing store and tells the agent to reload: the agent,
// reading the file when the command arrives, always finds the value the command was sent for.
TEST_F(Coalescing, AProgramToldToReloadNeverReadsAnOlderValue) {
    sim::SimDistributedBus bus;
    sim::VirtualClock agentClock;
    auto settingsSide = bus.endpoint(clock);
    auto agentSide = bus.endpoint(agentClock);
    FlushBeforePost distributed(*settingsSide, *store);
    sim::SimBundle bundle("com.marbleford.tonwell.settings");
    sim::RecordingNotificationCenter local;
    Settings settings(*store, local, distributed, bundle);

    std::vector<float> readOnReload;
    auto token = agentSide->observe(Shared::commandName, [&](const DistributedNotification& n) {
        if (n.object == std::optional<std::string>("reload"))
            readOnReload.push_back(
                file.data("appVolumes")
                    ? AppVolumeSetting::decodeMap(*file.data("appVolumes"))->at("com.example.radio").gain
                    : -1.0f);
    });
    for (float gain : {0.2f, 0.3f, 0.4f}) {
        settings.setAppVolumes({{"com.example.radio", {gain, false}}});
        agentClock.advance(0.01);
        ASSERT_FALSE(readOnReload.empty());
        EXPECT_EQ(readOnReload.back(), gain);
    }
}

} // namespace
} // namespace tw
