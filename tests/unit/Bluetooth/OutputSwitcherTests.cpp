#include "BluetoothFixture.h"
#include "Core/Bluetooth/OutputSwitcher.h"

#include <algorithm>
#include <gmock/gmock.h>

using namespace tw;
using namespace tw::test;
using ::testing::DoubleNear;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Pointwise;
using DeviceID = OutputSwitcher::DeviceID;

namespace {

// Audio devices as the headphones' connections make them appear, and the default output.
struct FakeAudio {
    static constexpr DeviceID builtIn = 1;
    struct Device {
        DeviceID id;
        std::string uid;
        std::string name;
    };
    std::vector<Device> devices{{builtIn, "BuiltInSpeakerDevice", "Speakers"}};
    DeviceID current = builtIn;
    DeviceID nextId = 100;

    void announce(const std::string& address, const std::string& name, bool present) {
        if (present) {
            devices.push_back({nextId++, address + ":output", name});
            return;
        }
        std::erase_if(devices, [&](const Device& d) {
            bool gone = d.uid.find(address) != std::string::npos;
            if (gone && d.id == current)
                current = builtIn; // the system moves the default off a vanished device
            return gone;
        });
    }
    OutputSwitcher::Audio functions() {
        return {
            [this](const std::string& address) -> std::optional<DeviceID> {
                for (const auto& d : devices)
                    if (normalizedAddress(d.uid).find(normalizedAddress(address)) != std::string::npos)
                        return d.id;
                return std::nullopt;
            },
            [this]() -> std::optional<DeviceID> { return current; },
            [this](DeviceID id) {
                current = id;
                return true;
            },
            [this](DeviceID id) {
                for (const auto& d : devices)
                    if (d.id == id)
                        return d.name;
                return std::to_string(id);
            },
        };
    }
};

// The manager and the switcher wired as the application does it.
struct SwitcherRig : BluetoothRig {
    FakeAudio audio;
    std::unique_ptr<OutputSwitcher> switcher;

    explicit SwitcherRig(sim::SimBluetooth::Headphone headphone, Flag flag = nullptr) {
        bluetooth.setAudioHook([this](const std::string& address, const std::string& name, bool present) {
            audio.announce(address, name, present);
        });
        saveHeadphone(std::move(headphone), flag);
        make();
        switcher = std::make_unique<OutputSwitcher>(audio.functions(), clock);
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
        auto it = std::find_if(audio.devices.begin(), audio.devices.end(),
                               [](const auto& d) { return d.uid.find(kKey) != std::string::npos; });
        return it != audio.devices.end() && it->id == audio.current;
    }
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
        std::vector<std::string> lines;
        std::vector<double> opens, closes;
        bool output;
    };
    const Case cases[] = {
        {"at once", {0.0}, {set}, {0}, {}, true},
        {"after 5 s", {5.0}, {set}, {0}, {}, true},
        // 8 s pass without it: one repair (close at 9 s, open 2 s after the close returned), then in time.
        {"after 9 s, in time after the reconnect", {9.0, 0.8}, {noDevice, set}, {0, 11.5}, {9}, true},
        {"never", {std::nullopt}, {noDevice, "gave up setting output for " + kKey}, {0, 11.5}, {9}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SwitcherRig t(headphoneWithAudio(c.audioAfter));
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
    for (double movedAt : {1.5, 3.0}) {
        SCOPED_TRACE(movedAt);
        SwitcherRig t(headphoneWithAudio({0.0}));
        t.manager->toggle(kAddress);
        t.clock.advance(movedAt);
        ASSERT_TRUE(t.headphoneIsOutput());
        t.audio.current = FakeAudio::builtIn; // another program takes the output
        t.clock.advance(4.1 - movedAt);
        EXPECT_TRUE(t.headphoneIsOutput());
        EXPECT_THAT(t.switcherLines(),
                    ElementsAre("output set to Alpha", "output moved away from Alpha; setting it again"));
        // No check after the second one.
        t.audio.current = FakeAudio::builtIn;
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

TEST(OutputSwitcher, ExternalAndRepairConnectsNeverStartIt) {
    SwitcherRig t(headphoneWithAudio({0.0}));
    t.bluetooth.connectOnItsOwn(kAddress);
    t.clock.advance(10);
    EXPECT_EQ(t.events, std::vector<std::string>{"connected " + kKey + " external"});
    EXPECT_FALSE(t.headphoneIsOutput());
}
