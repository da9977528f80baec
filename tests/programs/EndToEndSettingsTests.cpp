#include "BothPrograms.h"

#include <algorithm>
#include <gtest/gtest.h>

// A setting changed in the settings window reaches the agent, which acts on it in what it does next on the
// simulated Mac.
namespace tw::programs {
namespace {

using State = AtSpi::State;

const std::string earbuds = "4C:87:5D:1A:22:E0";

// The user opens Tonwell again, as from the Applications folder, to reach its settings; on the Audio page
// switches music quality off and on around the earbuds connecting, and picks what calls do while one is
// under way.
TEST_F(SavedEarbuds, AudioSettingsChangedInTheSettingsWindowGovernWhatTheAgentDoesNext) {
    Program reopen(home, Program::agentPath());
    ASSERT_EQ(reopen.run(), 0) << everything(home, {&agent, &reopen});
    auto unexpected = unexpectedLines(home, {&reopen});
    EXPECT_TRUE(unexpected.empty()) << unexpected.front();
    auto settings = settingsWindow();
    ASSERT_TRUE(settings) << settingsDump() << everything(home, {&agent});
    ASSERT_TRUE(showPage(*settings, "Audio")) << settingsDump();
    auto keep = control(*settings, "check box", "Keep music in full quality");
    ASSERT_TRUE(keep) << settingsDump();
    ASSERT_TRUE(atspi->has(*keep, State::checked));
    auto never = control(*settings, "push button", "Never use the headphone mic");
    ASSERT_TRUE(never) << settingsDump();
    const std::string pinned = "pinned:MacBook Pro Microphone";
    // Presses a control of the pane: the settings program sends "reload" once, and the agent's status
    // comes to `status`.
    auto choose = [&](const AtSpi::Node& control, const std::string& status) {
        const std::size_t from = bus->commands().size();
        if (!atspi->press(control))
            return testing::AssertionFailure() << "no press";
        if (!runUntil([&] { return std::ranges::count(sentSince(from), "reload") == 1; }))
            return testing::AssertionFailure() << "sent " << testing::PrintToString(sentSince(from));
        if (!runUntil([&] { return pinStatus() == status; }))
            return testing::AssertionFailure() << pinStatus() << "\n" << everything(home, {&agent});
        return testing::AssertionSuccess();
    };

    // Off: the agent re-reads and leaves the input to macOS, also when the earbuds connect and take it.
    ASSERT_TRUE(choose(*keep, "off"));
    EXPECT_EQ(key("pinInput"), PlistValue(false));
    EXPECT_TRUE(runUntil([&] { return !atspi->has(*never, State::enabled); })) << settingsDump();
    ASSERT_EQ(worldStep(home, R"({"connect": ")" + earbuds + R"("})"), 0);
    // The earbuds play once their audio device shows, which the pane reads from the same simulated Mac.
    ASSERT_TRUE(control(*settings, "label", "Right now: Pebble Buds at 48 kHz, full quality.", 20s))
        << settingsDump() << everything(home, {&agent});
    EXPECT_TRUE(stripShows("Pebble Buds, Connected")) << atspi->dump(*agentTree()).toStdString();
    EXPECT_EQ(pinStatus(), "off");

    // On again: the agent takes the Mac's microphone back at once.
    ASSERT_TRUE(choose(*keep, pinned));
    EXPECT_TRUE(runUntil([&] { return atspi->has(*never, State::enabled); })) << settingsDump();

    // A call starts: on the first choice the agent lets the call have the headphone mic; "Never" chosen
    // while it lasts takes it back. The call's end is published a moment after it (the agent waits 3 s
    // for a gap in the recording), although the status stays.
    ASSERT_EQ(worldStep(home, R"({"record": "us.zoom.xos"})"), 0);
    ASSERT_TRUE(runUntil([&] { return pinStatus() == "releasedForCall"; })) << pinStatus() << "\n"
                                                                            << everything(home, {&agent});
    EXPECT_EQ(key("agent.inCall"), PlistValue(true));
    ASSERT_TRUE(choose(*never, pinned));
    EXPECT_EQ(key("callMode"), PlistValue(std::string("alwaysPinned")));
    EXPECT_EQ(key("agent.inCall"), PlistValue(true));
    ASSERT_EQ(worldStep(home, R"({"stopRecording": "us.zoom.xos"})"), 0);
    EXPECT_TRUE(runUntil([&] { return key("agent.inCall") == PlistValue(false); }, 10s))
        << everything(home, {&agent});
    EXPECT_EQ(pinStatus(), pinned);
}

// A call app records from the earbuds' microphone: the Mac then carries the earbuds at call quality, as the
// Audio pane says, unless the agent keeps music in full quality and calls off the headphone mic.
struct EarbudsInACall : SavedEarbuds {
    void callOnTheEarbuds(const AtSpi::Node& settings) {
        ASSERT_EQ(worldStep(home, R"({"connect": ")" + earbuds + R"("})"), 0);
        ASSERT_TRUE(control(settings, "label", "Right now: Pebble Buds at 48 kHz, full quality.", 20s))
            << settingsDump() << everything(home, {&agent});
        ASSERT_EQ(worldStep(home, R"({"record": "us.zoom.xos"})"), 0);
        ASSERT_TRUE(runUntil([&] { return key("agent.inCall") == PlistValue(true); }, 20s))
            << everything(home, {&agent});
    }
};

struct EarbudsInACallUnpinned : EarbudsInACall {
    void SetUp() override {
        initialSettings["pinInput"] = false;
        EarbudsInACall::SetUp();
    }
};

TEST_F(EarbudsInACallUnpinned, TheAudioPaneTellsOfCallQuality) {
    auto settings = openSettingsOn("Audio");
    ASSERT_TRUE(settings);
    callOnTheEarbuds(*settings);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(
        control(*settings, "label", "Right now: Pebble Buds at 16 kHz, call quality (in a call).", 20s))
        << settingsDump() << everything(home, {&agent});
    EXPECT_EQ(worldObservation()["defaultInput"], "4c-87-5d-1a-22-e0:input");
}

struct EarbudsInACallNeverOnTheirMic : EarbudsInACall {
    void SetUp() override {
        initialSettings["callMode"] = std::string("alwaysPinned");
        EarbudsInACall::SetUp();
    }
};

TEST_F(EarbudsInACallNeverOnTheirMic, MusicStaysInFullQuality) {
    auto settings = openSettingsOn("Audio");
    ASSERT_TRUE(settings);
    auto never = control(*settings, "push button", "Never use the headphone mic");
    ASSERT_TRUE(never) << settingsDump();
    callOnTheEarbuds(*settings);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(runUntil([&] { return pinStatus() == "pinned:MacBook Pro Microphone"; }, 20s))
        << pinStatus() << "\n"
        << everything(home, {&agent});
    EXPECT_EQ(worldObservation()["defaultInput"], "BuiltInMicrophoneDevice");
    // Longer than the earbuds would take to drop, and than the pane's re-read.
    runUntil([] { return false; }, 3s);
    EXPECT_TRUE(control(*settings, "label", "Right now: Pebble Buds at 48 kHz, full quality.", 1s))
        << settingsDump() << everything(home, {&agent});
}

} // namespace
} // namespace tw::programs
