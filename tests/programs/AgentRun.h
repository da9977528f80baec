#pragma once

#include "ProgramHarness.h"

#include <csignal>
#include <gtest/gtest.h>
#include <iostream>

namespace tw::programs {

// The agent running on its default scenario for one test, for a user who has been through the welcome
// guide. The settings program it may open is ended with it.
struct AgentRun : ::testing::Test {
    Home home;
    Program agent{home, Program::agentPath()};
    Expected expected;
    PlistDictionary initialSettings{{"onboardingDone", true}};

    void SetUp() override {
        // With none, the home is a new user's: no settings file at all.
        if (!initialSettings.empty())
            home.saveSettings(initialSettings);
        ASSERT_TRUE(agent.startAndWaitForName(agentName)) << everything(home, {&agent});
    }
    void TearDown() override {
        EXPECT_TRUE(endOwnerOf(settingsName)) << "the settings program did not quit when asked";
        if (agent.running()) {
            EXPECT_EQ(agent.stop(SIGTERM), 0) << everything(home, {&agent});
        }
        // One it opened at the last moment.
        endOwnerOf(settingsName);
        auto unexpected = unexpectedLines(home, {&agent}, expected);
        EXPECT_TRUE(unexpected.empty()) << unexpected.front() << "\n" << everything(home, {&agent});
        if (HasFailure())
            std::cerr << everything(home, {&agent});
    }

    // The "devices" value with the default scenario's earbuds saved, as the welcome guide leaves them.
    static PlistData savedEarbuds() {
        return Home::devices(
            R"([{"address": "4C:87:5D:1A:22:E0", "name": "Pebble Buds", "icon": "earbuds"}])");
    }

    PlistValue key(const std::string& name) {
        auto settings = home.settings();
        auto it = settings.find(name);
        return it == settings.end() ? PlistValue("<absent>") : it->second;
    }
    std::string phase(const std::string& address) {
        auto value = key("agent.bluetooth");
        auto dict = value.asDictionary();
        if (!dict || !dict->count(address))
            return "<none>";
        auto text = dict->at(address).asString();
        return text ? *text : "<not a string>";
    }
    std::string pinStatus() {
        const PlistValue value = key("agent.pinStatus");
        const std::string* text = value.asString();
        return text ? *text : "<not a string>";
    }
};

} // namespace tw::programs
