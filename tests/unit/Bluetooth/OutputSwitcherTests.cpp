#include "Core/Bluetooth/OutputSwitcher.h"
#include "tests/support/BluetoothFixture.h"

#include <algorithm>
#include <gmock/gmock.h>
#include <tuple>

using namespace tw;
using namespace tw::test;
using ::testing::DoubleNear;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Pointwise;

namespace {

// The manager and the switcher wired as the application does it.
struct SwitcherRig : BluetoothRig {
    AudioObjectID speakers = 0;
    std::unique_ptr<OutputSwitcher> switcher;

    // `takesDefault`: the system itself makes the headphone's audio device the output when it appears.
    explicit SwitcherRig(sim::SimBluetooth::Headphone headphone, Flag flag = nullptr,
                         bool takesDefault = false) {
        speakers = world.audio.addDevice({"BuiltInSpeakerDevice", "Speakers", AudioTransport::builtIn, 0, 1});
        world.audio.setDefaultOutput(speakers);
        sim::HeadphoneAudio audio;
        audio.address = headphone.address;
        audio.name = headphone.name;
        audio.takesDefault = takesDefault;
        world.audio.describeHeadphone(audio);
        saveHeadphone(std::move(headphone), flag);
        make();
        switcher = std::make_unique<OutputSwitcher>(OutputSwitcher::Audio::live(world.audio), clock);
        manager->onConnected = [this](const std::string& key, ConnectReason reason) {
            events.push_back("connected " + key + " " + caseName(reason));
            if (reason == ConnectReason::user || reason == ConnectReason::wake) {
                switcher->repairUsed.erase(key);
                switcher->begin(key);
            }
        };
        manager->onDisconnected = [this](const std::string& key) {
            events.push_back("disconnected " + key);
            switcher->cancel(key);
        };
        // The reconnect the application owns: disconnect, and 2 s after that finished connect again.
        switcher->reconnect = [this](const std::string& address, std::function<void(bool)> done) {
            if (manager->phase(address) != BluetoothManager::Phase::connected()) {
                done(false);
                return;
            }
            manager->disconnect(address, [this, address, done] {
                clock.after(2.0, [this, address, done] {
                    manager->connect(address, ConnectReason::repair, 1, done);
                });
            });
        };
        manager->start();
        clearRecords();
    }
    ~SwitcherRig() { switcher.reset(); }

    bool headphoneIsOutput() const {
        auto id = world.audio.deviceID(kKey + ":output");
        return id && *id == world.audio.defaultOutput();
    }
    void anotherProgramTakesTheOutput() { world.audio.setDefaultOutput(speakers); }
    std::vector<std::string> switcherLines() const {
        std::vector<std::string> out;
        for (const auto& line : logLines())
            if (line.rfind("connecting ", 0) != 0)
                out.push_back(line);
        return out;
    }
};

sim::SimBluetooth::Headphone headphoneWithAudio(std::vector<std::optional<double>> audioAfter) {
    auto h = sim::SimBluetooth::quickHeadphone(kAddress, "Alpha");
    h.connectSeconds = 1.0; // whole steps keep the 0.25 s polls exact
    h.closeSeconds = 0.5;
    h.audioAfter = std::move(audioAfter);
    return h;
}

} // namespace

TEST(OutputSwitcher, WaitsForTheHeadphonesAudioDevice) {
    const std::string noDevice = "no audio device for " + kKey + " after connect; reconnecting once";
    const std::string set = "output set to Alpha";
    struct Case {
        const char* name;
        std::vector<std::optional<double>> audioAfter;
        bool takesDefault;
        std::vector<std::string> lines;
        std::vector<double> opens, closes;
        bool output;
        std::vector<sim::SimBluetooth::Outcome> opensScripted = {};
        BluetoothManager::Phase phase = BluetoothManager::Phase::connected();
    };
    const Case cases[] = {
        {"at once", {0.0}, false, {set}, {0}, {}, true},
        // Already the output: nothing to set, nothing logged.
        {"at once, made the output by the system", {0.0}, true, {}, {0}, {}, true},
        {"after 5 s", {5.0}, false, {set}, {0}, {}, true},
        // 8 s pass without it: one repair (close at 9 s, open 2 s after the close returned), then in time.
        {"after 9 s, in time after the reconnect", {9.0, 0.8}, false, {noDevice, set}, {0, 11.5}, {9}, true},
        {"never",
         {std::nullopt},
         false,
         {noDevice, "gave up setting output for " + kKey},
         {0, 11.5},
         {9},
         false},
        // The reconnect fails (two time-outs from 11.5 s): nothing waits any more, nothing more is logged.
        {"after 9 s, the reconnect fails",
         {9.0, 0.8},
         false,
         {noDevice, "connect failed for " + kKey + ": 0xe00002d6"},
         {0, 11.5, 14},
         {9},
         false,
         {{ioreturn::success, 1}, {ioreturn::timeout, 1}, {ioreturn::timeout, 1}},
         BluetoothManager::Phase::failed("The device did not answer")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SwitcherRig t(headphoneWithAudio(c.audioAfter), nullptr, c.takesDefault);
        t.bluetooth.scriptConnect(kAddress, c.opensScripted);
        t.manager->toggle(kAddress);
        t.clock.advance(60);
        EXPECT_EQ(t.switcherLines(), c.lines);
        EXPECT_THAT(t.bluetooth.callTimes("open", kKey), Pointwise(DoubleNear(1e-9), c.opens));
        EXPECT_THAT(t.bluetooth.callTimes("close", kKey), Pointwise(DoubleNear(1e-9), c.closes));
        EXPECT_EQ(t.headphoneIsOutput(), c.output);
        EXPECT_EQ(t.manager->phase(kKey), c.phase);
    }
}

// The wait looks every quarter second: an audio device that shows 0.1 s after the connection is the
// output 0.25 s after it.
TEST(OutputSwitcher, WaitLooksEveryQuarterSecond) {
    SwitcherRig t(headphoneWithAudio({0.1}));
    t.manager->toggle(kAddress); // connected at 1 s
    t.clock.advance(1.24);
    EXPECT_FALSE(t.headphoneIsOutput());
    t.clock.advance(0.01);
    EXPECT_TRUE(t.headphoneIsOutput());
}

// After a reconnect that worked the repair is over: a disconnect during the new wait ends it silently.
TEST(OutputSwitcher, DisconnectAfterTheRepairEndsTheNewWait) {
    SwitcherRig t(headphoneWithAudio({std::nullopt}));
    t.manager->toggle(kAddress);
    t.clock.advance(13); // reconnected at 12.5 s, a new wait runs to 20.5 s
    ASSERT_EQ(t.manager->phase(kKey), BluetoothManager::Phase::connected());
    t.bluetooth.dropOnItsOwn(kAddress);
    t.clock.advance(30);
    EXPECT_THAT(t.switcherLines(),
                ElementsAre("no audio device for " + kKey + " after connect; reconnecting once"));
}

// Disconnect, reconnect at once, and the first disconnect's notification comes 2.4 s late, after the
// settle saw the disconnection: the fresh connection stays and becomes the output.
TEST(OutputSwitcher, LateDisconnectNotificationSparesTheFreshConnection) {
    SwitcherRig t(headphoneWithAudio({0.5}));
    t.manager->toggle(kAddress);
    t.clock.advance(5);
    ASSERT_TRUE(t.headphoneIsOutput());
    t.anotherProgramTakesTheOutput();
    t.clearRecords();
    t.bluetooth.delayNotifications(kAddress, sim::SimBluetooth::Notice::disconnect, {2.4});
    t.manager->toggle(kAddress); // closed at 5.5 s, settled at 6.5 s, notified at 7.9 s
    t.clock.advance(1.5);
    ASSERT_EQ(t.manager->phase(kKey), BluetoothManager::Phase::disconnected());
    t.manager->toggle(kAddress); // connected again at 7.5 s, audio at 8 s
    t.clock.advance(30);
    EXPECT_EQ(t.manager->phase(kKey), BluetoothManager::Phase::connected());
    EXPECT_TRUE(t.headphoneIsOutput());
    EXPECT_THAT(t.events, ElementsAre("disconnected " + kKey, "connected " + kKey + " user"));
}

TEST(OutputSwitcherAudio, LiveFindsTheHeadphonesFirstOutputDeviceByNormalisedUID) {
    sim::World world;
    auto mic = world.audio.addDevice({"aa-bb-cc-dd-ee-01:mic", "Alpha Mic", AudioTransport::bluetooth, 1, 0});
    auto output =
        world.audio.addDevice({"AA:BB:CC:DD:EE:01:output", "Alpha", AudioTransport::bluetooth, 0, 1});
    world.audio.addDevice({"aa-bb-cc-dd-ee-01:second", "Alpha 2", AudioTransport::bluetooth, 0, 1});
    (void)mic;
    auto audio = OutputSwitcher::Audio::live(world.audio);
    for (const std::string address : {"AA:BB:CC:DD:EE:01", "aa-bb-cc-dd-ee-01", "aA:bB-cc:dd-EE:01"}) {
        SCOPED_TRACE(address);
        EXPECT_EQ(audio.find(address), output);
    }
    EXPECT_EQ(audio.find("aa-bb-cc-dd-ee-02"), std::nullopt);
}

TEST(OutputSwitcher, OutputMovedAwayIsSetAgainAtTheNextCheck) {
    // Connected and set at 1 s; checks at 2 s and 4 s. The output moves to the speakers, or to none.
    const std::tuple<double, double, bool> cases[] = {
        {1.5, 2.0, true}, {3.0, 4.0, true}, {1.5, 2.0, false}, {3.0, 4.0, false}};
    for (auto [movedAt, checkAt, toSpeakers] : cases) {
        SCOPED_TRACE(std::to_string(movedAt) + (toSpeakers ? " to the speakers" : " to none"));
        SwitcherRig t(headphoneWithAudio({0.0}));
        t.manager->toggle(kAddress);
        t.clock.advance(movedAt);
        ASSERT_TRUE(t.headphoneIsOutput());
        if (toSpeakers)
            t.anotherProgramTakesTheOutput();
        else
            t.world.audio.setDefaultOutput(0);
        t.clock.advance(checkAt - movedAt - 0.25);
        EXPECT_FALSE(t.headphoneIsOutput());
        t.clock.advance(0.25);
        EXPECT_TRUE(t.headphoneIsOutput());
        t.clock.advance(4.1 - checkAt);
        EXPECT_THAT(t.switcherLines(),
                    ElementsAre("output set to Alpha", "output moved away from Alpha; setting it again"));
        // No check after the second one.
        t.anotherProgramTakesTheOutput();
        t.clock.advance(30);
        EXPECT_FALSE(t.headphoneIsOutput());
    }
}

TEST(OutputSwitcher, NewerConnectOvertakesTheOlderWait) {
    // A connect-only headphone clicked again while connected starts a new wait for the same address.
    SwitcherRig t(headphoneWithAudio({std::nullopt}), &BluetoothManager::SavedDevice::connectOnly);
    t.manager->toggle(kAddress); // connected at 1 s, first wait would end at 9 s
    t.clock.advance(5);
    t.manager->toggle(kAddress); // second wait from 5 s
    t.clock.advance(7.9);
    EXPECT_THAT(t.switcherLines(), IsEmpty());
    EXPECT_THAT(t.bluetooth.callTimes("close", kKey), IsEmpty());
    t.clock.advance(0.1);
    EXPECT_THAT(t.bluetooth.callTimes("close", kKey), ElementsAre(DoubleNear(13, 1e-9)));
    t.clock.advance(30);
    EXPECT_THAT(t.switcherLines(),
                ElementsAre("no audio device for " + kKey + " after connect; reconnecting once",
                            "gave up setting output for " + kKey));
}

TEST(OutputSwitcher, DisconnectWhileWaitingEndsTheWaitSilently) {
    SwitcherRig t(headphoneWithAudio({std::nullopt}));
    t.manager->toggle(kAddress);
    t.clock.advance(3);
    t.bluetooth.dropOnItsOwn(kAddress);
    t.clock.advance(30);
    EXPECT_THAT(t.switcherLines(), IsEmpty());
    EXPECT_THAT(t.bluetooth.callTimes("open", kKey), ElementsAre(0));
}
