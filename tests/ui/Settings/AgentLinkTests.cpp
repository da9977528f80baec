#include "SettingsRig.h"

#include <gtest/gtest.h>

namespace tw::test {
namespace {

TEST(AgentLinkGreeting, SaysVisibleThenAsksForStatus) {
    SettingsAppRig rig;
    EXPECT_EQ(rig.commandWords(), (std::vector<std::string>{"onboardingVisible", "publish"}));
}

} // namespace
} // namespace tw::test
