#include "tests/support/AgentRig.h"

#include <gtest/gtest.h>

namespace tw::test {
namespace {

// Making the services starts nothing; the Bluetooth manager reads the saved devices afresh.
TEST(Services, MakingThemStartsNothingAndSavedDevicesAreReadAfresh) {
    AgentRig rig;
    EXPECT_TRUE(rig.s().bluetooth.phase().empty());
    EXPECT_EQ(rig.s().mediaKeys.state(), MediaKeyTap::State::off);

    auto saved = Services::savedDevices(rig.settings);
    EXPECT_TRUE(saved().empty());
    DeviceSetting d;
    d.address = "AA:BB:CC:DD:EE:01";
    d.name = "Studio";
    d.connectOnly = true;
    rig.settings.setDevices({d});
    ASSERT_EQ(saved().size(), 1u);
    EXPECT_EQ(saved()[0].address, "AA:BB:CC:DD:EE:01");
    EXPECT_TRUE(saved()[0].connectOnly);
}

} // namespace
} // namespace tw::test
