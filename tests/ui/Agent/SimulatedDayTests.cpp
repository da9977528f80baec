#include "tests/support/SimulatedDay.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace tw::test {
namespace {

// Hours of use in virtual time: after the first hour, no map, list, registration or pending work of the
// agent is larger than it ever was during that hour. The script repeats hourly, so growth shows in the
// second hour already; bench/SimulatedDay.cpp runs all 24 and watches the memory.
TEST(SimulatedDay, NothingTheAgentKeepsGrowsAfterTheFirstHour) {
    constexpr int hours = 6;
    AgentRig rig;
    SimulatedDay day(rig);
    Footprint bound;   // the largest of each during the first hour
    Footprint largest; // over the whole day
    std::map<std::string, int> grewAt;
    for (int minute = 0; minute < hours * 60; ++minute) {
        day.runMinute(minute);
        for (const auto& [name, size] : day.footprint()) {
            largest[name] = std::max(largest[name], size);
            if (minute < 60)
                bound[name] = std::max(bound[name], size);
            else if (size > bound[name] && !grewAt.contains(name))
                grewAt[name] = minute;
        }
    }
    for (const auto& [name, minute] : grewAt)
        ADD_FAILURE() << name << " grew past " << bound[name] << " at minute " << minute << " to "
                      << largest[name];
    EXPECT_EQ(day.errors, std::vector<std::string>());
    // The day did what it says: both headphones connected, apps played through taps, listeners came and went.
    EXPECT_GE(largest["bluetooth.disconnectNotes"], 2u);
    EXPECT_GE(largest["volume.taps"], 1u);
    EXPECT_GE(largest["monitor.processes"], 2u);
    EXPECT_GE(largest["battery.levels"], 2u);
    EXPECT_GE(largest["delegate.hotkeys"], 1u);
}

} // namespace
} // namespace tw::test
