/*
 * Tests InputPinner and CallDetector. InputPinner moves the default audio input off a Bluetooth
 * headset's microphone onto a chosen microphone, by default the built-in one. CallDetector tells
 * from recording processes whether a meeting app is in a call. PinnerRig builds a simulated Mac
 * with a built-in microphone and speakers, settings, a started AudioProcessMonitor and a log;
 * make() then builds and starts the pinner and lets pending notifications run. The tests drive
 * headset arrivals, meetings, call modes, overrides, refused writes and another program setting
 * the input back. They check the default input, the Status, how many default-input writes were
 * made, the log and the correction policy.
 */
#include "Core/Audio/AudioProcessMonitor.h"
#include "Core/Input/CallDetector.h"
#include "Core/Input/InputPinner.h"
#include "Core/Log.h"
#include "Platform/Sim/SimSystemLog.h"
#include "Platform/Sim/World.h"
#include "tests/support/SettingsRig.h"
#include "tests/support/VirtualTime.h"

#include <gtest/gtest.h>
#include <memory>
#include <ostream>

namespace tw {

// gtest finds this printer by argument-dependent lookup and uses the status word in failure
// messages.
void PrintTo(const InputPinnerStatus& status, std::ostream* out) {
    *out << status.word();
}

namespace {

using Status = InputPinner::Status;
using Case = Status::Case;
using Override = InputPinner::Override;

const std::string kHeadset = "AA:BB:CC:DD:EE:01";
const std::string kZoom = "us.zoom.xos";

// A Mac with its built-in microphone and speakers, the settings, a started process monitor and a log the
// tests read. `make()` builds and starts the pinner; `connectHeadset()` brings a Bluetooth headset's
// devices, which the system makes the defaults, as it does.
struct PinnerRig {
    sim::World world;
    sim::VirtualClock& clock = world.clock();
    sim::SimAudioHardware& audio = world.audio;
    sim::SimSystemLog systemLog;
    test::SettingsRig prefs{clock};
    Settings& settings = prefs.settings;
    AudioProcessMonitor monitor{world.audio, world.workspace, world.processTable, world.dispatch};
    // The two counts give the microphone one input and no output, and the speakers outputs only;
    // the fallback tests rely on the speakers having no input.
    AudioObjectID builtInMic =
        audio.addDevice({"BuiltInMicrophoneDevice", "MacBook Microphone", AudioTransport::builtIn, 1, 0});
    AudioObjectID speakers =
        audio.addDevice({"BuiltInSpeakerDevice", "MacBook Speakers", AudioTransport::builtIn, 0, 2});
    std::unique_ptr<InputPinner> pinner;
    int changes = 0;

    PinnerRig() {
        Log::install(systemLog, prefs.bundle, clock, std::nullopt);
        audio.setDefaultInput(builtInMic);
        audio.setDefaultOutput(speakers);
        monitor.start();
    }
    // The pinner is released before Log::reset. Members are destroyed only after this body runs,
    // so without the explicit reset the log would be gone before the pinner.
    ~PinnerRig() {
        pinner.reset();
        Log::reset();
    }

    InputPinner& make() {
        pinner = std::make_unique<InputPinner>(world.audio, prefs.local, settings, monitor, clock);
        // Counts every status or inCall notification the pinner publishes.
        pinner->onChange = [this] { ++changes; };
        pinner->start();
        settle();
        return *pinner;
    }
    // Lets listener notifications and the monitor's coalescing run.
    void settle() { clock.advance(0.01); }

    AudioObjectID connectHeadset(const std::string& address = kHeadset) {
        audio.addHeadphoneAudio(address);
        // The headset's input device is keyed by its normalized address plus ":input". The
        // dereference assumes addHeadphoneAudio created that device.
        return *audio.deviceID(sim::SimAudioHardware::normalizedAddress(address) + ":input");
    }
    void save(const std::string& address, bool pinInput) {
        DeviceSetting device;
        device.address = address;
        device.name = "Headset";
        device.pinInput = pinInput;
        // Replaces the saved device list with this single entry.
        settings.setDevices({device});
    }
    void startMeeting(const std::string& id = kZoom) {
        // A meeting is the app recording; the 0.5 s advance lets the monitor notice the change and
        // report it.
        world.setRecording(world.launchApp(id), true);
        clock.advance(0.5);
    }
    void stopMeeting(const std::string& id = kZoom) {
        world.setRecording(*world.pid(id), false);
        clock.advance(0.5);
    }
    Status status() const { return pinner->status(); }
    std::vector<std::string> logLines() const { return systemLog.messages(); }
    // The re-pins the pinner asked of the system, accepted or not.
    std::size_t inputWrites() const {
        std::size_t n = 0;
        // Counts each attempt to set the default input, whether the system accepted it or refused
        // it.
        for (const auto& c : audio.calls())
            n += c.kind == sim::SimAudioHardware::Call::Kind::set &&
                 c.address.selector == AudioSelector::defaultInputDevice;
        return n;
    }
};

TEST(CallDetector, AMeetingAppThatRecords) {
    const std::vector<std::string> meetings{kZoom, "com.apple.FaceTime"};
    struct Row {
        const char* what;
        AudioProcess process;
        bool inCall;
    };
    // The fourth and fifth fields mark the process as recording or playing, and the last names the
    // app that owns it. A match needs a meeting app's exact identifier, its ownership, or an
    // identifier beneath it after a dot, and the comparison is case-sensitive.
    const Row rows[] = {
        {"its own bundle identifier", {1, 10, kZoom, true, false, kZoom}, true},
        {"a helper owned by the app", {1, 10, "com.example.unrelated", true, false, kZoom}, true},
        {"an identifier below the app's", {1, 10, "us.zoom.xos.audio", true, false, ""}, true},
        {"only playing", {1, 10, kZoom, false, true, kZoom}, false},
        {"a prefix without the dot", {1, 10, "us.zoom.xosx", true, false, ""}, false},
        {"another letter case", {1, 10, "US.ZOOM.XOS", true, false, ""}, false},
        {"a recorder that is no meeting app", {1, 10, "com.example.visualiser", true, true, ""}, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(CallDetector::inCall({row.process}, meetings), row.inCall);
    }
    // An empty process list is never a call.
    EXPECT_FALSE(CallDetector::inCall({}, meetings));
}

TEST(InputPinner, MovesABluetoothMicrophoneToTheBuiltInOneAndThenReportsPinned) {
    PinnerRig rig;
    auto& pinner = rig.make();
    EXPECT_EQ(pinner.status(), Status{Case::idle});

    rig.connectHeadset();
    // The listener's evaluation moves the input; the move fires the listener again, which finds it pinned.
    rig.settle();
    EXPECT_EQ(rig.audio.defaultInput(), rig.builtInMic);
    EXPECT_EQ(rig.status(), Status::pinned("MacBook Microphone"));
    // One write only: the listener fired by the move finds the input already pinned and does not
    // write again.
    EXPECT_EQ(rig.inputWrites(), 1u);
    EXPECT_EQ(rig.logLines(),
              std::vector<std::string>{"pinned input to MacBook Microphone (was " + kHeadset + ")"});
}

TEST(InputPinner, WhichBluetoothMicrophonesAreMoved) {
    struct Row {
        const char* what;
        std::optional<bool> savedWithPinInput;
        bool moved;
        Case status;
    };
    const Row rows[] = {
        {"a saved headset", true, true, Case::pinned},
        {"a saved headset with pinning off", false, false, Case::idle},
        {"a headset that is not saved", std::nullopt, true, Case::pinned},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        PinnerRig rig;
        if (row.savedWithPinInput)
            rig.save("aa-bb-cc-dd-ee-01", *row.savedWithPinInput);
        rig.make();
        AudioObjectID headsetMic = rig.connectHeadset();
        rig.settle();
        EXPECT_EQ(rig.audio.defaultInput(), row.moved ? rig.builtInMic : headsetMic);
        EXPECT_EQ(rig.status().kind, row.status);
    }
}

TEST(InputPinner, ACallReleasesAtOnceAndRepinsThreeSecondsAfterItEnds) {
    PinnerRig rig;
    auto& pinner = rig.make();
    // The meeting starts before the headset arrives, so the headset microphone is kept and the
    // status is releasedForCall.
    rig.startMeeting();
    EXPECT_TRUE(pinner.inCall());
    AudioObjectID headsetMic = rig.connectHeadset();
    rig.settle();
    EXPECT_EQ(rig.audio.defaultInput(), headsetMic);
    EXPECT_EQ(rig.status(), Status{Case::releasedForCall});

    rig.stopMeeting();
    // stopMeeting already advanced 0.5 s; the call ends between 2.9 s and 3.1 s after the
    // recording stopped, and the input is re-pinned at that moment.
    rig.clock.advance(2.4); // 2.9 s after the recording stopped
    EXPECT_TRUE(pinner.inCall());
    EXPECT_EQ(rig.audio.defaultInput(), headsetMic);
    rig.clock.advance(0.2);
    EXPECT_FALSE(pinner.inCall());
    EXPECT_EQ(rig.audio.defaultInput(), rig.builtInMic);
    EXPECT_EQ(rig.status(), Status::pinned("MacBook Microphone"));
}

// `inCall` is published beside the status: a call's start and end are told also where the status stays.
TEST(InputPinner, ACallsStartAndEndAreToldWhereTheStatusStays) {
    struct Row {
        CallModeOption mode;
        bool pinInput;
        Case status;
    };
    using M = CallModeOption;
    const Row rows[] = {
        {M::alwaysPinned, true, Case::pinned},
        {M::alwaysHeadphoneMic, true, Case::releasedForCall},
        {M::auto_, false, Case::off},
    };
    // The status is the same during the call as before it, but changes grows by exactly one at the
    // call's start and one at its end.
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.mode.rawValue() << " pinInput " << row.pinInput);
        PinnerRig rig;
        rig.settings.setCallMode(row.mode);
        rig.settings.setPinInput(row.pinInput);
        auto& pinner = rig.make();
        rig.connectHeadset();
        rig.settle();
        ASSERT_EQ(rig.status().kind, row.status);
        const int before = rig.changes;

        rig.startMeeting();
        EXPECT_TRUE(pinner.inCall());
        EXPECT_EQ(rig.changes, before + 1);
        rig.stopMeeting();
        rig.clock.advance(InputPinner::callEndDelay);
        EXPECT_FALSE(pinner.inCall());
        EXPECT_EQ(rig.changes, before + 2);
        EXPECT_EQ(rig.status().kind, row.status);
    }
}

TEST(InputPinner, AShortGapInTheRecordingIsNoEndOfTheCall) {
    PinnerRig rig;
    auto& pinner = rig.make();
    rig.startMeeting();
    rig.stopMeeting();
    rig.clock.advance(1);
    // Recording resumes 1.5 s after it stopped, inside the call-end delay, so the call never ends.
    rig.world.setRecording(*rig.world.pid(kZoom), true);
    rig.clock.advance(5);
    EXPECT_TRUE(pinner.inCall());
}

TEST(InputPinner, PlayingMeetingAppIsNoCall) {
    PinnerRig rig;
    auto& pinner = rig.make();
    // Playing without recording is no call, so the arriving headset is pinned away as usual.
    rig.world.setPlaying(rig.world.launchApp(kZoom), true);
    rig.clock.advance(0.5);
    EXPECT_FALSE(pinner.inCall());
    rig.connectHeadset();
    rig.settle();
    EXPECT_EQ(rig.audio.defaultInput(), rig.builtInMic);
}

TEST(InputPinner, CallModeAndOverride) {
    // The headset microphone is the default input and a headset is connected; where the pinner moves it,
    // the status that follows is `pinned`.
    struct Row {
        CallModeOption mode;
        Override override;
        bool inCall;
        Case status;
    };
    using M = CallModeOption;
    // Rules traced by the rows: allowHeadphoneMic always releases manually, forcePin always pins,
    // and otherwise the call mode decides. In auto mode the decision follows whether a call is
    // running.
    const Row rows[] = {
        {M::auto_, Override::none, false, Case::pinned},
        {M::auto_, Override::none, true, Case::releasedForCall},
        {M::auto_, Override::allowHeadphoneMic, false, Case::releasedManually},
        {M::auto_, Override::allowHeadphoneMic, true, Case::releasedManually},
        {M::auto_, Override::forcePin, true, Case::pinned},
        {M::alwaysHeadphoneMic, Override::none, false, Case::releasedForCall},
        {M::alwaysHeadphoneMic, Override::forcePin, false, Case::pinned},
        {M::alwaysPinned, Override::none, true, Case::pinned},
        {M::alwaysPinned, Override::allowHeadphoneMic, true, Case::releasedManually},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.mode.rawValue() << " override "
                                        << static_cast<int>(row.override) << " call " << row.inCall);
        PinnerRig rig;
        rig.settings.setCallMode(row.mode);
        auto& pinner = rig.make();
        // The override is set before the meeting and the headset, so the first evaluation that
        // sees the headset already uses it.
        pinner.startOver(row.override);
        if (row.inCall)
            rig.startMeeting();
        AudioObjectID headsetMic = rig.connectHeadset();
        rig.settle();
        EXPECT_EQ(rig.status().kind, row.status);
        // Wherever the status is not pinned, the headset microphone must remain the default input.
        EXPECT_EQ(rig.audio.defaultInput(), row.status == Case::pinned ? rig.builtInMic : headsetMic);
        EXPECT_EQ(pinner.inCall(), row.inCall);
    }
}

TEST(InputPinner, HeadphoneMicModeWithTheBuiltInMicrophoneChosenReportsPinned) {
    PinnerRig rig;
    rig.settings.setCallMode(CallModeOption::alwaysHeadphoneMic);
    rig.make();
    rig.connectHeadset();
    // The user picked the built-in microphone while in headphone-mic mode, and the status reports
    // what is actually in use.
    rig.audio.setDefaultInput(rig.builtInMic);
    rig.settle();
    EXPECT_EQ(rig.status(), Status::pinned("MacBook Microphone"));
}

TEST(InputPinner, PreferredMicrophoneAndItsFallbacks) {
    struct Row {
        const char* what;
        std::optional<std::string> preferredUID;
        bool builtIn;
        std::optional<std::string> chosen;
    };
    // The preferred device is used only if it exists, has an input and is not Bluetooth; otherwise
    // the built-in microphone is chosen. With neither available there is no choice, even though
    // the headset microphone exists.
    const Row rows[] = {
        {"none chosen", std::nullopt, true, "MacBook Microphone"},
        {"a USB microphone", "usb-mic", true, "Desk Microphone"},
        {"a device that is gone", "gone", true, "MacBook Microphone"},
        {"a device without input", "BuiltInSpeakerDevice", true, "MacBook Microphone"},
        {"a Bluetooth microphone", "aa-bb-cc-dd-ee-01:input", true, "MacBook Microphone"},
        {"the USB microphone and no built-in one", "usb-mic", false, "Desk Microphone"},
        {"nothing at all", "gone", false, std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        PinnerRig rig;
        rig.audio.addDevice({"usb-mic", "Desk Microphone", AudioTransport::usb, 1, 0});
        rig.connectHeadset();
        if (!row.builtIn)
            rig.audio.removeDevice(rig.builtInMic);
        rig.settings.setPreferredInputUID(row.preferredUID);
        auto preferred = InputPinner::preferredMicrophone(rig.audio, rig.settings);
        EXPECT_EQ(preferred ? std::optional(preferred->name) : std::nullopt, row.chosen);
    }
}

TEST(InputPinner, NoMicrophoneToPinToChangesNothing) {
    PinnerRig rig;
    // Without the built-in microphone and with no preference there is no target: the status is
    // noMicrophone and nothing is written.
    rig.audio.removeDevice(rig.builtInMic);
    rig.make();
    AudioObjectID headsetMic = rig.connectHeadset();
    rig.settle();
    EXPECT_EQ(rig.status(), Status{Case::noMicrophone});
    EXPECT_EQ(rig.audio.defaultInput(), headsetMic);
    EXPECT_EQ(rig.inputWrites(), 0u);
}

TEST(InputPinner, SwitchedOffItIsOffAndMovesNothing) {
    PinnerRig rig;
    rig.settings.setPinInput(false);
    rig.make();
    AudioObjectID headsetMic = rig.connectHeadset();
    rig.settle();
    EXPECT_EQ(rig.status(), Status{Case::off});
    EXPECT_EQ(rig.audio.defaultInput(), headsetMic);
    // While switched off the pinner publishes no change, even when a headset arrives.
    EXPECT_EQ(rig.changes, 0);

    // Switching it on is a settings change, which evaluates at once.
    rig.settings.setPinInput(true);
    rig.settle();
    EXPECT_EQ(rig.audio.defaultInput(), rig.builtInMic);
}

// Another program sets the headset microphone back 50 ms after every correction.
struct Fight : testing::Test {
    PinnerRig rig;
    AudioObjectID headsetMic = 0;

    void SetUp() override {
        rig.make();
        headsetMic = rig.connectHeadset();
        rig.settle();
        rig.audio.clearCalls();
        // clearCalls makes inputWrites count from here. From now on every correction is undone 50
        // ms later.
        rig.audio.insistOnDefaultInput(headsetMic);
    }
};

TEST_F(Fight, CorrectionsStayApartUntilTheSixthThenPinningPauses) {
    rig.clock.advance(4);
    // The six corrections come at the minimum 0.3 s gap, and then pinning pauses with the headset
    // left as the input. The pause is logged once, not once per attempt.
    EXPECT_EQ(rig.inputWrites(), 6u);
    const auto& corrections = rig.pinner->policy().corrections;
    ASSERT_EQ(corrections.size(), 6u);
    for (std::size_t i = 1; i < corrections.size(); ++i)
        EXPECT_NEAR(corrections[i] - corrections[i - 1], 0.3, 1e-6);
    EXPECT_EQ(rig.status(), Status{Case::fighting});
    EXPECT_EQ(rig.audio.defaultInput(), headsetMic);
    EXPECT_TRUE(rig.pinner->policy().isFighting);
    const auto lines = rig.logLines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "another app keeps switching the input; pinning paused"),
              1);
}

TEST_F(Fight, ADeviceListChangeOrTryAgainStartsOver) {
    rig.clock.advance(4);
    ASSERT_EQ(rig.status(), Status{Case::fighting});
    const std::size_t writes = rig.inputWrites();

    // "tryAgain": a policy reset and an evaluation, which re-pins at once.
    rig.pinner->startOver();
    EXPECT_EQ(rig.inputWrites(), writes + 1);
    EXPECT_FALSE(rig.pinner->policy().isFighting);
    rig.clock.advance(4);
    EXPECT_EQ(rig.status(), Status{Case::fighting});

    rig.audio.insistOnDefaultInput(std::nullopt);
    // Adding any device changes the device list, which starts the policy over, and with no one
    // insisting the pin holds.
    rig.audio.addDevice({"usb-speaker", "Desk Speaker", AudioTransport::usb, 0, 2});
    rig.settle();
    EXPECT_EQ(rig.audio.defaultInput(), rig.builtInMic);
    EXPECT_EQ(rig.status(), Status::pinned("MacBook Microphone"));
}

TEST_F(Fight, SwitchedOffWhileFightingItIsOffAndFightingAgainWhenOn) {
    rig.clock.advance(4);
    // Status is recomputed at once on a settings change, without a settle. Toggling the setting
    // does not reset the policy, so the pinner comes back fighting.
    rig.settings.setPinInput(false);
    EXPECT_EQ(rig.status(), Status{Case::off});
    rig.settings.setPinInput(true);
    EXPECT_EQ(rig.status(), Status{Case::fighting});
}

// The end of a call starts over: a pinner that was fighting before the call pins again after it.
TEST_F(Fight, TheEndOfACallStartsOver) {
    rig.clock.advance(4);
    ASSERT_EQ(rig.status(), Status{Case::fighting});
    rig.startMeeting();
    // The other program stops insisting during the call; it is the end of the call that clears
    // isFighting.
    rig.audio.insistOnDefaultInput(std::nullopt);
    rig.stopMeeting();
    rig.clock.advance(InputPinner::callEndDelay);
    EXPECT_FALSE(rig.pinner->inCall());
    EXPECT_FALSE(rig.pinner->policy().isFighting);
    EXPECT_EQ(rig.audio.defaultInput(), rig.builtInMic);
    EXPECT_EQ(rig.status(), Status::pinned("MacBook Microphone"));
}

TEST(InputPinner, TwoChangesWithinTheGapGiveOneRetry) {
    PinnerRig rig;
    rig.make();
    AudioObjectID headsetMic = rig.connectHeadset();
    rig.settle();
    // The headset's arrival changed the device list too, which starts the policy over.
    rig.audio.setDefaultInput(headsetMic);
    rig.settle();
    // Two writes so far: the pin on the headset's arrival and the correction after the headset was
    // set back.
    ASSERT_EQ(rig.inputWrites(), 2u);

    // These changes come within 0.3 s of the last correction, so none is written at once. Together
    // they yield a single retry at the end of the gap, after which the input holds and nothing
    // more is written in the next 2 s.
    rig.audio.setDefaultInput(headsetMic);
    rig.settle();
    rig.audio.setDefaultInput(rig.builtInMic);
    rig.audio.setDefaultInput(headsetMic);
    rig.settle();
    EXPECT_EQ(rig.inputWrites(), 2u);
    EXPECT_EQ(rig.audio.defaultInput(), headsetMic);
    rig.clock.advance(0.27); // 0.3 s after the last correction
    EXPECT_EQ(rig.inputWrites(), 3u);
    EXPECT_EQ(rig.audio.defaultInput(), rig.builtInMic);
    rig.clock.advance(2);
    EXPECT_EQ(rig.inputWrites(), 3u);
}

// The system refusing the new input is no fight: the headset microphone stays the input and the status
// says the switch failed, however often a trigger tries.
TEST(InputPinner, ARefusedChangeIsReportedAsRefusedAndCountsTowardNoFight) {
    PinnerRig rig;
    rig.make();
    // Every write of the system's default input is refused until clearFaults.
    rig.audio.refuseWrite(kAudioObjectSystemObject, AudioSelector::defaultInputDevice);
    AudioObjectID headsetMic = rig.connectHeadset();
    rig.settle();
    EXPECT_EQ(rig.audio.defaultInput(), headsetMic);
    EXPECT_EQ(rig.status(), Status::refused("MacBook Microphone"));
    EXPECT_EQ(rig.status().word(), "refused:MacBook Microphone");

    // Every trigger, here the panel opening, tries once and logs once.
    const std::size_t writes = rig.inputWrites();
    for (int i = 0; i < 10; ++i) {
        rig.clock.advance(0.3);
        // Each explicit evaluation tries once. A refused write is not recorded as a correction, so
        // no fight can be declared.
        rig.pinner->evaluate();
    }
    EXPECT_EQ(rig.inputWrites(), writes + 10);
    EXPECT_EQ(rig.status(), Status::refused("MacBook Microphone"));
    EXPECT_TRUE(rig.pinner->policy().corrections.empty());
    const auto entries = rig.systemLog.entries();
    ASSERT_FALSE(entries.empty());
    for (const auto& entry : entries) {
        EXPECT_EQ(entry.message, "could not pin input to MacBook Microphone (was " + kHeadset + ")");
        // Every log entry is the same refusal line at info level.
        EXPECT_EQ(entry.level, SystemLog::Level::info);
    }

    // The next trigger tries again, and succeeds once the system accepts.
    rig.audio.clearFaults();
    // Changing a setting triggers an evaluation, which now succeeds.
    rig.settings.setCallMode(CallModeOption::auto_);
    rig.settle();
    EXPECT_EQ(rig.audio.defaultInput(), rig.builtInMic);
    EXPECT_EQ(rig.status(), Status::pinned("MacBook Microphone"));
}

// Six corrections just made, then the meeting app takes the headset microphone and the user forces the
// pin: one evaluation with the new override and a fresh policy re-pins, without a pass that sees the old
// corrections and declares a fight.
TEST(InputPinner, AnOrderEvaluatesOnceWithTheNewOverrideAndAFreshPolicy) {
    PinnerRig rig;
    auto& pinner = rig.make();
    AudioObjectID headsetMic = rig.connectHeadset();
    rig.settle();
    // Older corrections are forgotten after the fight window: the six must come within it.
    ASSERT_TRUE(test::stepUntil(
        rig.clock, InputPinner::fightWindow, [&] { return pinner.policy().corrections.size() >= 6; },
        [&] {
            rig.clock.advance(InputPinner::minimumCorrectionGap);
            rig.audio.setDefaultInput(headsetMic);
            rig.settle();
        }))
        << "six corrections";
    ASSERT_EQ(rig.status(), Status::pinned("MacBook Microphone"));
    rig.startMeeting();
    rig.audio.setDefaultInput(headsetMic);
    rig.settle();
    // Once in a call, auto mode releases the input: the headset microphone is left as set.
    ASSERT_EQ(rig.status(), Status{Case::releasedForCall});
    const std::size_t writes = rig.inputWrites();
    const int changes = rig.changes;

    // A single call both resets the policy and evaluates with forcePin. The result is one
    // published change, one write, a policy holding only that new correction, and no pause logged.
    pinner.startOver(Override::forcePin);
    EXPECT_EQ(pinner.override(), Override::forcePin);
    EXPECT_EQ(rig.status(), Status::pinned("MacBook Microphone"));
    EXPECT_EQ(rig.changes, changes + 1);
    EXPECT_EQ(rig.inputWrites(), writes + 1);
    EXPECT_EQ(pinner.policy().corrections.size(), 1u);
    for (const auto& line : rig.logLines())
        EXPECT_EQ(line.find("pinning paused"), std::string::npos) << line;
}

} // namespace
} // namespace tw
