/*
 * Exercises the device layer against the sim World's SimAudioHardware: AudioDevice builds device
 * records from properties read through CA, DefaultDevice reads and writes the system defaults, and
 * CA::Listener delivers property changes. Each test adds devices, injects faults, then checks what
 * the layer returns. The faults are failed reads, refused writes, overridden data sizes and
 * trailing bytes. The hardware's call log also shows what the layer asked for and how many bytes
 * it offered. Tests with several fault combinations build a fresh World per case, so a fault set
 * for one case cannot leak into the next.
 */
#include "Core/Audio/AudioDevice.h"
#include "Core/Audio/CA.h"
#include "Core/Audio/DefaultDevice.h"
#include "Platform/Sim/World.h"

#include <gtest/gtest.h>

using namespace tw;
using tw::sim::SimAudioHardware;
using tw::sim::World;

namespace {

// Fixture around one World; hw aliases its audio hardware, so the helpers, the faults and the call
// log all refer to the same simulated device list.
struct DeviceLayer : testing::Test {
    World world;
    SimAudioHardware& hw = world.audio;

    // Adds a device with one input and no outputs. The defaults make it the built-in microphone;
    // tests pass another uid or transport to add USB microphones or devices that share a UID.
    AudioObjectID addMic(std::string uid = "BuiltInMicrophoneDevice",
                         std::uint32_t transport = AudioTransport::builtIn) {
        return hw.addDevice({uid, "Microphone", transport, 1, 0});
    }
    // Adds a device with two outputs and no inputs, by default the built-in speakers.
    AudioObjectID addSpeakers(std::string uid = "BuiltInSpeakerDevice",
                              std::uint32_t transport = AudioTransport::builtIn) {
        return hw.addDevice({uid, "Speakers", transport, 0, 2});
    }
    // Keeps only the property writes from the call log, in the order they were made, so a test can
    // count what DefaultDevice::set wrote and read each write's selector and value.
    std::vector<SimAudioHardware::Call> writes() const {
        std::vector<SimAudioHardware::Call> out;
        for (const auto& c : hw.calls())
            if (c.kind == SimAudioHardware::Call::Kind::set)
                out.push_back(c);
        return out;
    }
};

// Each case breaks one read on the USB speakers. An unreadable name falls back to the UID and an
// unreadable transport reads as 0. An unreadable UID hides the device from both fromID and all,
// while the built-in mic stays listed.
TEST_F(DeviceLayer, UnreadableFieldsFallBackOrHideTheDevice) {
    struct Case {
        const char* what;
        std::uint32_t failing;
        bool listed;
        const char* name;
        std::uint32_t transport;
    };
    const Case cases[] = {
        {"all readable", 0, true, "Speakers", AudioTransport::usb},
        {"name unreadable", AudioSelector::name, true, "usb-speakers", AudioTransport::usb},
        {"transport unreadable", AudioSelector::transportType, true, "Speakers", 0},
        {"uid unreadable", AudioSelector::deviceUID, false, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh World per case, so the failed read set up in one case is not still in force in
        // the next.
        World w;
        auto mic = w.audio.addDevice({"mic", "Mic", AudioTransport::builtIn, 1, 0});
        auto id = w.audio.addDevice({"usb-speakers", "Speakers", AudioTransport::usb, 0, 2});
        if (c.failing)
            w.audio.failRead(id, c.failing);

        auto device = AudioDevice::fromID(w.audio, id);
        auto all = AudioDevice::all(w.audio);
        ASSERT_EQ(device.has_value(), c.listed);
        ASSERT_EQ(all.size(), c.listed ? 2u : 1u);
        // all keeps system order, so the mic added first is at index 0 whether or not the speakers
        // are listed.
        EXPECT_EQ(all[0].id, mic);
        if (!c.listed)
            continue;
        // The UID always comes through as added; the name and transport are the per-case
        // expectations from the table.
        EXPECT_EQ(*device, (AudioDevice{id, "usb-speakers", c.name, c.transport, false, true}));
        EXPECT_EQ(all[1], *device);
    }
}

// hasInput depends on the byte size of the input-scope streams property, which must hold at least
// one whole 4-byte stream ID. Sizes 0 to 3 give no input and 4 or 8 give input. A failing query
// gives no input even though the size says 4.
TEST_F(DeviceLayer, StreamsNeedAtLeastOneFullStreamID) {
    struct Case {
        std::uint32_t size;
        bool failQuery;
        bool hasInput;
    };
    const Case cases[] = {{0, false, false}, {1, false, false}, {2, false, false}, {3, false, false},
                          {4, false, true},  {8, false, true},  {4, true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "size " << c.size << (c.failQuery ? " failing" : ""));
        World w;
        auto id = w.audio.addDevice({"mic", "Mic", AudioTransport::builtIn, 1, 1});
        // Only the input scope's reported size is overridden, so hasOutput stays true in every
        // case.
        w.audio.overrideDataSize(id, {AudioSelector::streams, AudioScope::input}, c.size);
        if (c.failQuery)
            w.audio.failRead(id, AudioSelector::streams, AudioStatus::unknownProperty, AudioScope::input);
        auto device = AudioDevice::fromID(w.audio, id);
        ASSERT_TRUE(device);
        EXPECT_EQ(device->hasInput, c.hasInput);
        EXPECT_TRUE(device->hasOutput);
    }
}

TEST_F(DeviceLayer, GetArrayGivesEmptyOnFailureAndTrimsToWhatWasReturned) {
    addMic();
    addSpeakers();
    const AudioPropertyAddress devices{AudioSelector::devices};
    // Two devices, so the system object's device array reads back as two IDs.
    EXPECT_EQ(CA::getArray(hw, kAudioObjectSystemObject, devices).size(), 2u);

    // A size query that asks for more than the read returns: only returned items count.
    hw.overrideDataSize(kAudioObjectSystemObject, devices, 16);
    // 16 bytes are reported but only two IDs (8 bytes) come back, and the result holds just those
    // two.
    EXPECT_EQ(CA::getArray(hw, kAudioObjectSystemObject, devices), hw.deviceIDs());
    // Clearing faults removes the earlier override, so each size check starts from the real size.
    hw.clearFaults();
    // 3 bytes has no room for one whole ID, so the result is empty rather than partial.
    hw.overrideDataSize(kAudioObjectSystemObject, devices, 3);
    EXPECT_TRUE(CA::getArray(hw, kAudioObjectSystemObject, devices).empty());
    hw.clearFaults();
    // A failed read of the device array empties the whole device list.
    hw.failRead(kAudioObjectSystemObject, AudioSelector::devices);
    EXPECT_TRUE(AudioDevice::all(hw).empty());
    // A string read on an object ID that was never added gives no value.
    EXPECT_FALSE(CA::getString(hw, 999, {AudioSelector::deviceUID}));
}

// Three devices make 12 bytes of IDs; adding 1 to 3 trailing bytes reports 13 to 15 bytes, which
// is not a whole number of IDs.
TEST_F(DeviceLayer, GetArrayHandsTheReadNoMoreThanItsOwnBuffer) {
    addMic();
    addSpeakers();
    addSpeakers("usb-dac", AudioTransport::usb);
    const AudioPropertyAddress devices{AudioSelector::devices};
    for (std::uint32_t trailing : {1u, 2u, 3u}) {
        SCOPED_TRACE(testing::Message() << trailing << " bytes past the last id");
        hw.clearFaults();
        hw.addTrailingBytes(kAudioObjectSystemObject, devices, trailing);
        // The log is cleared after the fault is set, so only getArray's own calls remain to
        // inspect.
        hw.clearCalls();

        EXPECT_EQ(CA::getArray(hw, kAudioObjectSystemObject, devices), hw.deviceIDs());
        // Reported 12 + trailing bytes, room for three ids: the read is told 12.
        std::vector<std::uint32_t> given;
        for (const auto& c : hw.calls())
            if (c.kind == SimAudioHardware::Call::Kind::get)
                given.push_back(c.givenSize);
        // Exactly one read, offered 12 bytes: the reported size rounded down to whole IDs, which
        // is what the three-ID buffer holds.
        EXPECT_EQ(given, std::vector<std::uint32_t>{12});
        // The device list built from the same property also comes out at three.
        EXPECT_EQ(AudioDevice::all(hw).size(), 3u);
    }
}

// UID lookup is exact about case and trailing spaces. When two devices share a UID, it returns the
// one first in system order: here the speakers added first, not the later USB mic.
TEST_F(DeviceLayer, ByUIDMatchesExactlyAndTakesTheFirstInSystemOrder) {
    auto first = addSpeakers("usb-DAC");
    addSpeakers("USB-dac");
    auto twin = addMic("usb-DAC", AudioTransport::usb);
    // The two usb-DAC devices are distinct objects, so the id check below shows which of them
    // byUID picked.
    ASSERT_NE(first, twin);
    EXPECT_EQ(AudioDevice::byUID(hw, "usb-DAC")->id, first);
    EXPECT_EQ(AudioDevice::byUID(hw, "USB-dac")->uid, "USB-dac");
    EXPECT_FALSE(AudioDevice::byUID(hw, "usb-dac"));
    EXPECT_FALSE(AudioDevice::byUID(hw, "usb-DAC "));
}

// The built-in microphone is the first device in system order whose transport is built-in and that
// has any input. Having outputs does not disqualify it. USB and Bluetooth inputs never count, and
// with none found the result is empty.
TEST_F(DeviceLayer, BuiltInMicrophoneIsTheFirstBuiltInDeviceWithInput) {
    struct Device {
        const char* uid;
        std::uint32_t transport;
        int inputs;
        int outputs;
    };
    struct Case {
        const char* what;
        std::vector<Device> devices;
        const char* expected; // uid, or null for none
    };
    const auto bltn = AudioTransport::builtIn;
    const Case cases[] = {
        {"none at all", {}, nullptr},
        {"built-in output only", {{"spk", bltn, 0, 2}}, nullptr},
        {"USB and Bluetooth microphones",
         {{"usb", AudioTransport::usb, 1, 0}, {"bt", AudioTransport::bluetooth, 1, 0}},
         nullptr},
        {"first built-in with input",
         {{"spk", bltn, 0, 2}, {"usb", AudioTransport::usb, 1, 0}, {"mic", bltn, 1, 0}, {"mic2", bltn, 2, 0}},
         "mic"},
        {"built-in with input and output", {{"combo", bltn, 1, 1}}, "combo"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        World w;
        // Each device's name is set to its UID, so only the UID needs checking.
        for (const auto& d : c.devices)
            w.audio.addDevice({d.uid, d.uid, d.transport, d.inputs, d.outputs});
        auto mic = AudioDevice::builtInMicrophone(w.audio);
        // When a mic is expected but missing, "none" is compared instead, so the failure shows the
        // mismatch without dereferencing an empty result.
        if (!c.expected)
            EXPECT_FALSE(mic);
        else
            EXPECT_EQ(mic ? mic->uid : "none", c.expected);
    }
}

// Setting the default output makes two writes in order, default output and then the system (alert)
// output, both to the new device. Setting the input makes one write and leaves the alert output
// alone.
TEST_F(DeviceLayer, SettingTheOutputAlsoMovesTheAlertOutput) {
    addMic();
    auto speakers = addSpeakers();
    auto usbMic = addMic("usb-mic", AudioTransport::usb);
    auto dac = addSpeakers("usb-dac", AudioTransport::usb);
    // Clears the writes made while the devices were added, so writes() sees only those made by
    // set.
    hw.clearCalls();

    EXPECT_TRUE(DefaultDevice::set(hw, Direction::output, dac));
    ASSERT_EQ(writes().size(), 2u);
    EXPECT_EQ(writes()[0].address.selector, AudioSelector::defaultOutputDevice);
    EXPECT_EQ(writes()[1].address.selector, AudioSelector::defaultSystemOutputDevice);
    EXPECT_EQ(writes()[1].value, dac);
    EXPECT_EQ(hw.defaultSystemOutput(), dac);
    EXPECT_EQ(DefaultDevice::id(hw, Direction::output), dac);

    hw.clearCalls();
    EXPECT_TRUE(DefaultDevice::set(hw, Direction::input, usbMic));
    ASSERT_EQ(writes().size(), 1u);
    EXPECT_EQ(writes()[0].address.selector, AudioSelector::defaultInputDevice);
    EXPECT_EQ(hw.defaultSystemOutput(), dac);

    // Only the default output's answer counts.
    hw.refuseWrite(kAudioObjectSystemObject, AudioSelector::defaultSystemOutputDevice);
    // set still reports true, because only the default-output write counts; the refused alert
    // write leaves the alert output on the DAC.
    EXPECT_TRUE(DefaultDevice::set(hw, Direction::output, speakers));
    EXPECT_EQ(hw.defaultOutput(), speakers);
    EXPECT_EQ(hw.defaultSystemOutput(), dac);
}

// set returns false for a device without input streams, for an unknown object ID, and when the
// hardware refuses the write. A refused write leaves the previous default in place.
TEST_F(DeviceLayer, RefusedOrImpossibleDefaultChangesGiveFalse) {
    auto mic = addMic();
    auto speakers = addSpeakers();
    hw.setDefaultOutput(speakers);
    hw.setDefaultInput(mic);

    EXPECT_FALSE(DefaultDevice::set(hw, Direction::input, speakers)); // no input streams
    EXPECT_FALSE(DefaultDevice::set(hw, Direction::output, 999));
    hw.refuseWrite(kAudioObjectSystemObject, AudioSelector::defaultInputDevice,
                   AudioStatus::illegalOperation);
    auto usbMic = addMic("usb-mic", AudioTransport::usb);
    // The refusal is set up with illegalOperation, and set turns it into false.
    EXPECT_FALSE(DefaultDevice::set(hw, Direction::input, usbMic));
    EXPECT_EQ(DefaultDevice::id(hw, Direction::input), mic);

    // A default of 0 reads back from id as no value, just like an unreadable default.
    hw.setDefaultInput(0);
    EXPECT_FALSE(DefaultDevice::id(hw, Direction::input));
    hw.failRead(kAudioObjectSystemObject, AudioSelector::defaultOutputDevice);
    EXPECT_FALSE(DefaultDevice::id(hw, Direction::output));
}

// Listeners are called asynchronously. A change, even one made through DefaultDevice::set, is
// delivered only when the clock runs the queue. A listener destroyed before delivery is neither
// called nor left registered, and the listener that is kept goes on hearing each later change.
TEST_F(DeviceLayer, ListenersRunLaterOnTheMainQueueUntilReleased) {
    auto speakers = addSpeakers();
    auto dac = addSpeakers("usb-dac", AudioTransport::usb);
    const AudioPropertyAddress dOut{AudioSelector::defaultOutputDevice};
    int first = 0, second = 0;
    // Held in a unique_ptr so it can be destroyed mid-test; destroying it removes its
    // registration.
    auto released = std::make_unique<CA::Listener>(hw, kAudioObjectSystemObject, dOut, [&] { ++first; });
    CA::Listener kept(hw, kAudioObjectSystemObject, dOut, [&] { ++second; });
    EXPECT_EQ(hw.listenerCount(kAudioObjectSystemObject, dOut), 2u);

    // Our own change is reported too, but not synchronously.
    ASSERT_TRUE(DefaultDevice::set(hw, Direction::output, dac));
    EXPECT_EQ(first + second, 0);
    // Advancing by zero runs the deliveries already queued; both listeners then hear the one
    // change once.
    world.clock().advance(0);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);

    // Released between the change and the delivery: not called.
    hw.setDefaultOutput(speakers);
    // Reset after the change has been queued but before the queue runs.
    released.reset();
    world.clock().advance(0);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 2);
    // Only the kept listener is still registered.
    EXPECT_EQ(hw.listenerCount(kAudioObjectSystemObject, dOut), 1u);

    hw.setDefaultOutput(dac);
    world.clock().advance(0);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 3);
}

} // namespace
