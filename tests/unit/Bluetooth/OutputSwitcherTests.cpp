#include "Core/Bluetooth/OutputSwitcher.h"
#include "tests/support/BluetoothFixture.h"

#include <algorithm>
#include <gmock/gmock.h>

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
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SwitcherRig t(headphoneWithAudio(c.audioAfter), nullptr, c.takesDefault);
        t.manager->toggle(kAddress);
        t.clock.advance(60);
        EXPECT_EQ(t.switcherLines(), c.lines);
        EXPECT_THAT(t.bluetooth.callTimes("open", kKey), Pointwise(DoubleNear(1e-9), c.opens));
        EXPECT_THAT(t.bluetooth.callTimes("close", kKey), Pointwise(DoubleNear(1e-9), c.closes));
        EXPECT_EQ(t.headphoneIsOutput(), c.output);
        EXPECT_EQ(t.manager->phase(kKey), BluetoothManager::Phase::connected());
    }
}

TEST(OutputSwitcher, OutputMovedAwayIsSetAgainAtTheNextCheck) {
    // Connected and set at 1 s; checks at 2 s and 4 s.
    const std::pair<double, double> cases[] = {{1.5, 2.0}, {3.0, 4.0}};
    for (auto [movedAt, checkAt] : cases) {
        SCOPED_TRACE(movedAt);
        SwitcherRig t(headphoneWithAudio({0.0}));
        t.manager->toggle(kAddress);
        t.clock.advance(movedAt);
        ASSERT_TRUE(t.headphoneIsOutput());
        t.anotherProgramTakesTheOutput();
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
