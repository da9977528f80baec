/*
 * Tests how the settings program reads a simulated Mac that the agent serves over the D-Bus
 * session bus. An AgentSide serves a sim::World through a WorldFacilitiesFace and registers the
 * agent's well-known name on one connection. A SettingsSide calls connectFacilities on another
 * connection and gets a MacFacilities whose audio, workspace, text input and window interfaces
 * mirror that World. The tests cover reading the World and following its changes, a slow first
 * answer bounded by firstAnswer, and a fallback World loaded from TW_WORLD. They also cover
 * switching as agents come and go, the face's checks on callers and addresses, and WorldSnapshot's
 * checks on incoming JSON.
 */
#include "Core/Audio/AudioDevice.h"
#include "Core/Audio/DefaultDevice.h"
#include "Platform/Host/HostDispatch.h"
#include "Platform/Host/HostUnicodeText.h"
#include "Platform/Host/MacFacilities.h"
#include "Platform/Host/WorldBusClient.h"
#include "Platform/Host/WorldFacilitiesFace.h"
#include "Platform/Host/WorldSnapshot.h"
#include "Platform/Sim/World.h"
#include "Shared/HotkeyCombo.h"
#include "tests/host/HostTestSupport.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingReply>
#include <QDBusVirtualObject>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <mutex>
#include <nlohmann/json.hpp>
#include <unistd.h>

namespace tw::host::test {
namespace {

// The well-known bus name that the agent side registers and the settings side connects to.
const std::string agentName = "com.marbleford.tonwell";
// The one address the tests expect to get through; the other addresses are used to show refusal.
const std::string bluetoothSettings = "x-apple.systempreferences:com.apple.BluetoothSettings";

// The World that both sides load: three devices (one input, two output), defaults on the built-in
// pair, one headphone with its own sample rate and one installed app with a path and an icon.
const char* scenario = R"({
  "audioDevices": [
    {"uid": "BuiltInMicrophoneDevice", "name": "MacBook Pro Microphone", "transport": "bltn",
     "inputStreams": 1},
    {"uid": "BuiltInSpeakerDevice", "name": "MacBook Pro Speakers", "transport": "bltn", "outputStreams": 1},
    {"uid": "StudioDAC", "name": "Studio DAC", "transport": "usb ", "outputStreams": 1, "sampleRate": 96000}
  ],
  "defaults": {"input": "BuiltInMicrophoneDevice", "output": "BuiltInSpeakerDevice",
               "systemOutput": "BuiltInSpeakerDevice"},
  "headphones": [{"address": "4C:87:5D:1A:22:E0", "name": "Pebble Buds", "audio": {"sampleRate": 44100}}],
  "apps": [{"bundleID": "com.spotify.client", "name": "Spotify", "path": "/Applications/Spotify.app",
            "icon": "/Applications/Spotify.app/Contents/Resources/Icon.png"}]
})";

// The user lookup of a face that takes every caller for someone else.
void anotherUser(QDBusConnection, const QString&, QObject*,
                 std::function<void(std::optional<unsigned>)> answer) {
    // Reports a uid one above the test process's own, so any check that compares the caller with
    // the agent's user fails.
    answer(::getuid() + 1);
}

// The agent's side on a connection of its own: a World on its own clock, served as the agent serves it.
struct AgentSide {
    // A named connection apart from the settings side's, so calls reach the face from a different
    // peer; the destructor closes it by the same name.
    QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "facilities-agent");
    sim::World world;
    std::unique_ptr<WorldFacilitiesFace> face;

    explicit AgentSide(WorldFacilitiesFace::UserLookup lookup = {}) {
        // The scenario is loaded before the face is made, so the face serves it from the first
        // call.
        world.load(nlohmann::json::parse(scenario));
        // The layout of another country: this key writes "a" there.
        world.textInput.setKey(12, u"a");
        // Key 13 fails translation with status -50, for the test that expects the failure to show
        // on the settings side as well.
        world.textInput.failKey(13, -50);
        // The face tests pass an empty lookup for their same-user cases and anotherUser for the
        // others.
        face = std::make_unique<WorldFacilitiesFace>(bus, world, std::move(lookup));
        // The name is registered only after the face exists, so a settings side that finds the
        // name also finds the face behind it.
        bus.interface()->registerService(QString::fromStdString(agentName));
    }
    ~AgentSide() {
        // The face is destroyed before the connection it was made on is closed.
        face.reset();
        QDBusConnection::disconnectFromBus("facilities-agent");
    }
    // Lets the World's audio system tell its listeners.
    void settle() { world.clock().advance(0.01); }
};

// The settings program's side: its own connection, dispatch and error lines.
struct SettingsSide {
    QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "facilities-settings");
    HostDispatch dispatch;
    std::vector<std::string> lines;
    ~SettingsSide() { QDBusConnection::disconnectFromBus("facilities-settings"); }

    // The resources path does not exist; every error line is collected into lines so the tests can
    // count and compare them.
    std::unique_ptr<MacFacilities> connect(FacilitiesOptions options = {}) {
        return connectFacilities(
            bus, dispatch, agentName, "/nonexistent/Resources",
            [this](const std::string& line) { lines.push_back(line); }, options);
    }
};

// Maps the default device of a direction to its uid, or nullopt when there is no default or its id
// names no device.
std::optional<std::string> uidOfDefault(AudioHardware& hw, Direction direction) {
    auto id = DefaultDevice::id(hw, direction);
    if (!id)
        return std::nullopt;
    auto device = AudioDevice::fromID(hw, *id);
    return device ? std::optional<std::string>(device->uid) : std::nullopt;
}

// Reads the nominal sample rate through the raw property call; any status other than ok gives
// nullopt.
std::optional<double> nominalRate(AudioHardware& hw, AudioObjectID device) {
    double rate = 0;
    std::uint32_t size = sizeof rate;
    if (hw.getPropertyData(device, {AudioSelector::nominalSampleRate}, size, &rate) != AudioStatus::ok)
        return std::nullopt;
    return rate;
}

TEST(MacFacilities, ReadTheAgentsWorldThroughThePlatformInterfaces) {
    AgentSide agent;
    SettingsSide settings;
    auto facilities = settings.connect();
    // fromAgent is true only when the World being read is the agent's, not a fallback.
    ASSERT_TRUE(facilities->fromAgent());
    // If the check fails, the message shows the first error line.
    EXPECT_TRUE(settings.lines.empty()) << settings.lines.front();
    auto& audio = facilities->audio();

    // The device layer reads the same devices, in the same order, with the same ids.
    EXPECT_EQ(AudioDevice::all(audio), AudioDevice::all(agent.world.audio));
    // Comparing with the agent's own list checks ids and order, not only the count.
    ASSERT_EQ(AudioDevice::all(audio).size(), 3u);
    EXPECT_EQ(uidOfDefault(audio, Direction::output), "BuiltInSpeakerDevice");
    EXPECT_EQ(uidOfDefault(audio, Direction::input), "BuiltInMicrophoneDevice");
    auto dac = AudioDevice::byUID(audio, "StudioDAC");
    ASSERT_TRUE(dac);
    EXPECT_EQ(nominalRate(audio, dac->id), 96000.0);
    EXPECT_TRUE(dac->hasOutput);
    EXPECT_FALSE(dac->hasInput);
    EXPECT_EQ(AudioDevice::builtInMicrophone(audio)->name, "MacBook Pro Microphone");
    // Nothing is changed or made from here.
    EXPECT_EQ(DefaultDevice::set(audio, Direction::output, dac->id), false);
    EXPECT_EQ(uidOfDefault(agent.world.audio, Direction::output), "BuiltInSpeakerDevice");
    // An id that is not one of the devices gives no rate.
    EXPECT_EQ(nominalRate(audio, 9999), std::nullopt);

    // Installed apps, as `isInstalled` asks.
    EXPECT_EQ(facilities->workspace().urlForApplication("com.spotify.client"),
              std::filesystem::path("/Applications/Spotify.app"));
    EXPECT_EQ(facilities->workspace().iconForFile("/Applications/Spotify.app"),
              std::filesystem::path("/Applications/Spotify.app/Contents/Resources/Icon.png"));
    EXPECT_EQ(facilities->workspace().urlForApplication("com.apple.Music"), std::nullopt);

    // Key names come from the agent's keyboard layout.
    const HostUnicodeText unicode;
    // AgentSide set key 12 to write a lowercase letter, and keyName reports it upper-cased.
    EXPECT_EQ(HotkeyCombo::keyName(12, facilities->textInput(), unicode), "A");
    EXPECT_EQ(HotkeyCombo::keyName(40, facilities->textInput(), unicode), "K");
    EXPECT_EQ(HotkeyCombo::keyName(49, facilities->textInput(), unicode), "Space");
    // A key whose translation fails there fails here too.
    EXPECT_EQ(HotkeyCombo::keyName(13, facilities->textInput(), unicode), "#13");

    // Addresses open on the agent's desktop; anything but a System Settings address is refused unopened.
    facilities->workspace().openURL("https://example.com/");
    // This address has a blank inside, which the face refuses.
    facilities->workspace().openURL(
        "x-apple.systempreferences:com.apple.preference.security?Privacy Bluetooth");
    facilities->workspace().openURL(bluetoothSettings);
    // The two refused calls were sent before the accepted one, so a list holding only the last
    // address shows that both were refused.
    ASSERT_TRUE(runUntil([&] { return !agent.world.workspace.openedURLs().empty(); }));
    EXPECT_EQ(agent.world.workspace.openedURLs(), std::vector<std::string>{bluetoothSettings});
}

TEST(MacFacilities, FollowTheAgentsWorldAsItChanges) {
    AgentSide agent;
    SettingsSide settings;
    auto facilities = settings.connect();
    ASSERT_TRUE(facilities->fromAgent());
    auto& audio = facilities->audio();
    int heard = 0;
    // A counter for notifications; the same shared pointer is passed again later to remove it.
    auto listener = std::make_shared<const AudioListenerBlock>(
        [&](AudioObjectID, const AudioPropertyAddress&) { ++heard; });
    // Listens on the system object for changes to the default output device.
    ASSERT_EQ(audio.addPropertyListenerBlock(kAudioObjectSystemObject, {AudioSelector::defaultOutputDevice},
                                             listener),
              AudioStatus::ok);

    // A headphone connects: its devices appear and take the defaults, as on the agent's Mac.
    agent.world.audio.addHeadphoneAudio("4C:87:5D:1A:22:E0");
    // Without settle the World's audio system would not tell its listeners, and the change would
    // never reach the settings side.
    agent.settle();
    ASSERT_TRUE(
        runUntil([&] { return uidOfDefault(audio, Direction::output) == "4c-87-5d-1a-22-e0:output"; }));
    auto buds = AudioDevice::byUID(audio, "4c-87-5d-1a-22-e0:output");
    ASSERT_TRUE(buds);
    EXPECT_TRUE(buds->isBluetooth());
    EXPECT_EQ(buds->name, "Pebble Buds");
    EXPECT_EQ(nominalRate(audio, buds->id), 44100.0);
    // Exactly one notification, for the switch to the headphone.
    ASSERT_TRUE(runUntil([&] { return heard == 1; }));

    // A call records from its microphone: the earbuds drop to their call rate a moment later, and back
    // when it ends.
    agent.world.step(nlohmann::json{{"record", "us.zoom.xos"}});
    // The rate drop is delayed on the agent's clock, so the clock is advanced by 1 before the test
    // waits for it.
    agent.world.clock().advance(1);
    EXPECT_TRUE(runUntil([&] { return nominalRate(audio, buds->id) == 16000.0; }));
    agent.world.step(nlohmann::json{{"stopRecording", "us.zoom.xos"}});
    agent.world.clock().advance(1);
    EXPECT_TRUE(runUntil([&] { return nominalRate(audio, buds->id) == 44100.0; }));

    // It drops: the default goes back, and the listener hears of it once more.
    agent.world.audio.removeHeadphoneAudio("4C:87:5D:1A:22:E0");
    agent.settle();
    ASSERT_TRUE(runUntil([&] { return uidOfDefault(audio, Direction::output) == "BuiltInSpeakerDevice"; }));
    // The second notification is for the default returning to the speakers.
    ASSERT_TRUE(runUntil([&] { return heard == 2; }));
    // Removing with the same pointer succeeds, which shows the listener was registered under it.
    EXPECT_EQ(audio.removePropertyListenerBlock(kAudioObjectSystemObject,
                                                {AudioSelector::defaultOutputDevice}, listener),
              AudioStatus::ok);
}

// The frame of the first window the settings program's window server lists, and that window's owner.
struct ListedWindow {
    // Filled in the order X, Y, Width, Height.
    std::vector<double> bounds;
    std::optional<std::string> owner;
    bool operator==(const ListedWindow&) const = default;
};

// Takes the first entry of the window list, reads its bounds in order, checks that its layer is 0
// and resolves its owner pid through the workspace; gives nullopt when the list is absent, not an
// array or empty.
std::optional<ListedWindow> frontWindow(MacFacilities& facilities) {
    auto info = facilities.windows().copyWindowInfo(true);
    if (!info || !info->asArray() || info->asArray()->empty())
        return std::nullopt;
    const auto& window = *info->asArray()->front().asDictionary();
    ListedWindow listed;
    for (const char* key : {"X", "Y", "Width", "Height"})
        listed.bounds.push_back(*window.at("kCGWindowBounds").asDictionary()->at(key).number());
    EXPECT_EQ(window.at("kCGWindowLayer"), PlistValue(std::int64_t(0)));
    auto pid = ProcessID(*window.at("kCGWindowOwnerPID").asInteger());
    // A pid with no running app leaves owner empty.
    if (auto app = facilities.workspace().runningApplication(pid))
        listed.owner = app->bundleIdentifier;
    return listed;
}

// The drag tile reads where System Settings is: the agent's window list, as fresh as its changes.
TEST(MacFacilities, FollowTheSystemSettingsWindowOfTheAgentsWorld) {
    AgentSide agent;
    SettingsSide settings;
    auto facilities = settings.connect();
    ASSERT_TRUE(facilities->fromAgent());
    // Before any address is opened, the window list is empty.
    EXPECT_EQ(frontWindow(*facilities), std::nullopt);

    // The settings program opens an address; the window shows on the agent's Mac a moment later.
    facilities->workspace().openURL(
        "x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility");
    // The System Settings process appears first; its window shows only after paneDelay has passed
    // on the agent's clock.
    ASSERT_TRUE(runUntil([&] { return agent.world.systemSettings.pid().has_value(); }));
    agent.world.clock().advance(sim::SimSystemSettings::paneDelay);
    const auto& frame = sim::SimSystemSettings::defaultFrame;
    const ListedWindow shown{{frame.x, frame.y, frame.width, frame.height}, "com.apple.systempreferences"};
    // If the wait fails, the message prints the bounds that were last seen.
    ASSERT_TRUE(runUntil([&] { return frontWindow(*facilities) == shown; }))
        << testing::PrintToString(frontWindow(*facilities).value_or(ListedWindow{}).bounds);

    // Moved, then closed: the list follows, and the app is gone with its window.
    ASSERT_TRUE(agent.world.systemSettings.setFrame({100, 50.5, 640, 480}));
    const ListedWindow moved{{100, 50.5, 640, 480}, "com.apple.systempreferences"};
    ASSERT_TRUE(runUntil([&] { return frontWindow(*facilities) == moved; }));
    // The pid is taken before close, so the test can check afterwards that the app is gone.
    const ProcessID pid = *agent.world.systemSettings.pid();
    agent.world.systemSettings.close();
    ASSERT_TRUE(runUntil([&] { return !frontWindow(*facilities); }));
    EXPECT_EQ(facilities->workspace().runningApplication(pid), std::nullopt);
}

// A peer that owns the agent's name and holds every Snapshot call until the test answers it.
class HeldFace : public QDBusVirtualObject {
public:
    // Keeps each incoming message under the lock and counts it, then returns true to mark it
    // handled; no reply is sent until answer is called.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection&) override {
        std::lock_guard lock(mutex);
        held.push_back(message);
        ++calls;
        return true;
    }
    QString introspect(const QString&) const override { return {}; }
    // Replies to every held call with the same text and then forgets them, sending on the
    // connection given, which should be the one that owns the name.
    void answer(QDBusConnection bus, const QString& reply) {
        std::lock_guard lock(mutex);
        for (const auto& call : held)
            bus.send(call.createReply(reply));
        held.clear();
    }
    std::mutex mutex;
    std::vector<QDBusMessage> held;
    // Atomic because runUntil reads it without taking the lock.
    std::atomic<int> calls = 0;
};

TEST(MacFacilities, ASlowAgentHoldsStartUpOnlyForTheBoundAndFillsInLater) {
    // This connection owns the agent's name, with HeldFace at the face's path, so the settings
    // side's Snapshot call reaches a peer that holds it.
    QDBusConnection slow = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "facilities-slow");
    HeldFace held;
    ASSERT_TRUE(slow.registerVirtualObject(WorldFacilitiesFace::path, &held));
    slow.interface()->registerService(QString::fromStdString(agentName));
    {
        SettingsSide settings;
        FacilitiesOptions options;
        // connect waits at most 50 ms for the first snapshot, then returns with an empty view and
        // one error line.
        options.firstAnswer = std::chrono::milliseconds(50);
        auto facilities = settings.connect(options);
        // Still the agent's Mac, empty until it answers; every read answers at once meanwhile.
        ASSERT_TRUE(facilities->fromAgent());
        ASSERT_EQ(settings.lines.size(), 1u);
        EXPECT_NE(settings.lines[0].find("did not answer within 50 ms"), std::string::npos)
            << settings.lines[0];
        EXPECT_TRUE(AudioDevice::all(facilities->audio()).empty());
        EXPECT_EQ(DefaultDevice::id(facilities->audio(), Direction::output), std::nullopt);
        EXPECT_EQ(facilities->textInput().currentASCIICapableLayoutData(), nullptr);
        EXPECT_EQ(facilities->workspace().urlForApplication("com.spotify.client"), std::nullopt);

        // A real face on another connection is used only to build the snapshot text; it does not
        // register the agent's name, so the held call stays the only one.
        sim::World world;
        world.load(nlohmann::json::parse(scenario));
        QDBusConnection agentBus =
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, "facilities-agent");
        WorldFacilitiesFace face(agentBus, world);
        // Exactly one Snapshot call is waiting before it is answered.
        ASSERT_TRUE(runUntil([&] { return held.calls == 1; }));
        // Answering the held call with a real snapshot fills in the view that connect already
        // returned.
        held.answer(slow, QString::fromStdString(face.snapshot().toJson()));
        ASSERT_TRUE(runUntil([&] { return AudioDevice::all(facilities->audio()).size() == 3; }));
        EXPECT_EQ(uidOfDefault(facilities->audio(), Direction::output), "BuiltInSpeakerDevice");
        // Filling in later adds no second error line.
        EXPECT_EQ(settings.lines.size(), 1u);
    }
    // The settings side and the face end with the inner block, before their connections are closed
    // here.
    QDBusConnection::disconnectFromBus("facilities-agent");
    slow.unregisterObject(WorldFacilitiesFace::path);
    QDBusConnection::disconnectFromBus("facilities-slow");
}

// Without an agent that serves a World to it, the settings program loads the scenario the agent would
// (TW_WORLD here) into a World of its own, and says so in one line.
TEST(MacFacilities, RunOnAWorldOfTheirOwnWhenNoAgentServesOne) {
    TempDir dir;
    auto file = dir.path() / "scenario.json";
    std::ofstream(file) << scenario;
    ::setenv("TW_WORLD", file.c_str(), 1);
    // Four ways to read no agent World: nothing on the bus, a name with no face behind it, a name
    // whose owner is judged another user's, and a face that refuses this caller.
    enum class Agent { none, withoutFace, anotherUsers, refusing };
    struct Case {
        const char* name;
        Agent agent;
        const char* why;
    } cases[] = {
        {"no agent", Agent::none, "(no agent on the session bus)"},
        {"an agent that serves no World", Agent::withoutFace, "(the agent serves no simulated Mac to it)"},
        {"another user's agent", Agent::anotherUsers, "(the agent on the session bus is another user's)"},
        {"an agent that refuses this program", Agent::refusing, "(the agent serves no simulated Mac to it)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<AgentSide> agent;
        QDBusConnection bare = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "facilities-bare");
        // In these two cases the bare connection owns the agent's name with no face behind it.
        if (c.agent == Agent::anotherUsers || c.agent == Agent::withoutFace)
            bare.interface()->registerService(QString::fromStdString(agentName));
        if (c.agent == Agent::refusing)
            agent = std::make_unique<AgentSide>(anotherUser);
        SettingsSide settings;
        FacilitiesOptions options;
        if (c.agent == Agent::anotherUsers)
            options.user = ::getuid() + 1;
        auto facilities = settings.connect(options);
        EXPECT_FALSE(facilities->fromAgent());
        ASSERT_EQ(settings.lines.size(), 1u);
        EXPECT_EQ(settings.lines[0],
                  std::string("the settings program runs on a simulated Mac of its own ") + c.why);
        // ownWorld is set for the fallback, and the checks below read it through the same
        // interfaces as an agent's World.
        ASSERT_NE(facilities->ownWorld(), nullptr);
        EXPECT_EQ(uidOfDefault(facilities->audio(), Direction::output), "BuiltInSpeakerDevice");
        EXPECT_TRUE(facilities->workspace().urlForApplication("com.spotify.client"));
        EXPECT_EQ(HotkeyCombo::keyName(40, facilities->textInput(), HostUnicodeText()), "K");
        // Opening an address in the World of its own takes effect at once, so the check below does
        // not wait.
        facilities->workspace().openURL(bluetoothSettings);
        EXPECT_EQ(facilities->ownWorld()->workspace.openedURLs(),
                  std::vector<std::string>{bluetoothSettings});
        if (agent) {
            // The refusing agent's World is left untouched.
            EXPECT_TRUE(agent->world.workspace.openedURLs().empty());
        }
        agent.reset();
        QDBusConnection::disconnectFromBus("facilities-bare");
    }
    ::unsetenv("TW_WORLD");
}

// An agent that starts after the settings program: its World is read from then on, and the World of our
// own again once it has gone; readers keep their objects and hear what the change changed.
TEST(MacFacilities, ReadAnAgentsWorldOnlyWhileItRuns) {
    TempDir dir;
    auto file = dir.path() / "scenario.json";
    std::ofstream(file) << scenario;
    ::setenv("TW_WORLD", file.c_str(), 1);
    SettingsSide settings;
    auto facilities = settings.connect();
    ::unsetenv("TW_WORLD");
    ASSERT_FALSE(facilities->fromAgent());
    auto& audio = facilities->audio();
    int heard = 0;
    auto listener = std::make_shared<const AudioListenerBlock>(
        [&](AudioObjectID, const AudioPropertyAddress&) { ++heard; });
    ASSERT_EQ(audio.addPropertyListenerBlock(kAudioObjectSystemObject, {AudioSelector::defaultOutputDevice},
                                             listener),
              AudioStatus::ok);

    // Two starts, to show that the switch to an agent and back works more than once.
    for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE("agent start " + std::to_string(start));
        auto agent = std::make_unique<AgentSide>();
        agent->world.audio.addHeadphoneAudio("4C:87:5D:1A:22:E0");
        agent->settle();
        // The switch happens on the existing facilities, so the same audio object and listener
        // stay in use.
        ASSERT_TRUE(runUntil([&] { return facilities->fromAgent(); }));
        EXPECT_TRUE(
            runUntil([&] { return uidOfDefault(audio, Direction::output) == "4c-87-5d-1a-22-e0:output"; }));
        facilities->workspace().openURL(bluetoothSettings);
        EXPECT_TRUE(runUntil([&] { return agent->world.workspace.openedURLs().size() == 1; }));
        agent.reset();
        ASSERT_TRUE(runUntil([&] { return !facilities->fromAgent(); }));
        // The World of its own is used again after the agent goes, though TW_WORLD was unset after
        // connect.
        EXPECT_EQ(uidOfDefault(audio, Direction::output), "BuiltInSpeakerDevice");
        // Each start adds two default changes: to the headphone and back to the speakers.
        EXPECT_TRUE(runUntil([&] { return heard == 2 * start; }));
    }
    // Addresses opened while an agent ran never reached the World of its own.
    EXPECT_TRUE(facilities->ownWorld()->workspace.openedURLs().empty());
    // Three lines in all: one at connect and one each time an agent left.
    EXPECT_EQ(settings.lines,
              std::vector<std::string>(
                  3, "the settings program runs on a simulated Mac of its own (no agent on the "
                     "session bus)"));
}

TEST(MacFacilities, AScenarioThatDoesNotLoadIsReportedOnTheSameLine) {
    ::setenv("TW_WORLD", "/nonexistent/scenario.json", 1);
    SettingsSide settings;
    auto facilities = settings.connect();
    ::unsetenv("TW_WORLD");
    EXPECT_FALSE(facilities->fromAgent());
    ASSERT_EQ(settings.lines.size(), 1u);
    // The load failure is added to the fallback line rather than given a line of its own.
    EXPECT_EQ(settings.lines[0],
              "the settings program runs on a simulated Mac of its own (no agent on the session "
              "bus), and its scenario could not load: world description: cannot read "
              "/nonexistent/scenario.json");
}

// The face itself, called raw as any peer on the bus can.
TEST(WorldFacilitiesFace, ServesOnlyItsOwnUserAndOpensOnlySettingsAddresses) {
    struct Case {
        const char* name;
        bool sameUser;
        const char* method;
        QString argument;
        // When error is null, the call must succeed.
        const char* error; // none: answered
    } cases[] = {
        {"snapshot", true, "Snapshot", {}, nullptr},
        {"snapshot for another user", false, "Snapshot", {}, "only the agent's own user may read its world"},
        {"settings address", true, "OpenURL", QString::fromStdString(bluetoothSettings), nullptr},
        {"settings address for another user", false, "OpenURL", QString::fromStdString(bluetoothSettings),
         "only the agent's own user may read its world"},
        {"another scheme", true, "OpenURL", "file:///etc/passwd", "not a System Settings address"},
        {"a blank inside", true, "OpenURL", "x-apple.systempreferences:a b", "not a System Settings address"},
        {"a control character", true, "OpenURL", "x-apple.systempreferences:a\nb",
         "not a System Settings address"},
        {"too long", true, "OpenURL",
         "x-apple.systempreferences:" + QString(WorldFacilitiesFace::maxURLBytes, 'a'),
         "not a System Settings address"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Same-user cases keep the empty lookup; the others use anotherUser, so the face judges
        // the caller someone else.
        AgentSide agent(c.sameUser ? WorldFacilitiesFace::UserLookup{} : anotherUser);
        QDBusConnection peer = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "facilities-peer");
        // The call is addressed to the agent connection's unique name, not the well-known one.
        auto call = QDBusMessage::createMethodCall(agent.bus.baseService(), WorldFacilitiesFace::path,
                                                   WorldFacilitiesFace::interface, c.method);
        // Snapshot takes no argument, and a null QString adds none.
        if (!c.argument.isNull())
            call << c.argument;
        QDBusPendingCall pending = peer.asyncCall(call);
        ASSERT_TRUE(runUntil([&] { return pending.isFinished(); }));
        QDBusPendingReply<> reply = pending;
        if (c.error) {
            ASSERT_TRUE(reply.isError());
            // Every refusal uses the face's single error name; the message tells which check
            // failed.
            EXPECT_EQ(reply.error().name().toStdString(), WorldFacilitiesFace::failed);
            EXPECT_EQ(reply.error().message().toStdString(), c.error);
            // A refused call opens nothing.
            EXPECT_TRUE(agent.world.workspace.openedURLs().empty());
        } else {
            EXPECT_FALSE(reply.isError()) << reply.error().message().toStdString();
            if (std::string(c.method) == "Snapshot") {
                auto text = pending.reply().arguments().value(0).toString().toStdString();
                // The JSON reply decodes to the face's current snapshot.
                EXPECT_EQ(WorldSnapshot::fromJson(text), agent.face->snapshot());
            } else {
                EXPECT_EQ(agent.world.workspace.openedURLs(), std::vector<std::string>{bluetoothSettings});
            }
        }
        QDBusConnection::disconnectFromBus("facilities-peer");
    }
}

// Bytes from another process are checked for size and shape before they are believed.
TEST(WorldSnapshot, ReadsOnlyWhatIsWholeAndOfItsShape) {
    sim::World world;
    world.load(nlohmann::json::parse(scenario));
    // Device 0 fails to read its nominal rate, so the snapshot must mark the rate as unreadable.
    world.audio.failRead(0, AudioSelector::nominalSampleRate);
    // Windows as the server lists them: System Settings', and one without bounds of numbers.
    world.windows.setWindowInfo(PlistArray{PlistDictionary{
        {"kCGWindowLayer", std::int64_t(3)}, {"kCGWindowBounds", PlistDictionary{{"X", "left"}}}}});
    // Opening the settings address and passing paneDelay gives System Settings a window first in
    // the list, ahead of the set one.
    world.workspace.openURL("x-apple.systempreferences:com.apple.BluetoothSettings");
    world.clock().advance(sim::SimSystemSettings::paneDelay);
    QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "facilities-agent");
    const auto snapshot = WorldFacilitiesFace(bus, world).snapshot();
    QDBusConnection::disconnectFromBus("facilities-agent");
    // A value the agent could not read stays unreadable.
    ASSERT_TRUE(snapshot.devices && snapshot.devices->size() == 3);
    EXPECT_EQ((*snapshot.devices)[0].nominalSampleRate, std::nullopt);
    // The round trip through JSON keeps the unreadable rate unreadable.
    EXPECT_EQ(WorldSnapshot::fromJson(snapshot.toJson()), snapshot);
    ASSERT_TRUE(snapshot.windows && snapshot.windows->size() == 2);
    // The malformed window keeps its layer 3, while its other two fields are absent.
    EXPECT_EQ((*snapshot.windows)[1], (WorldSnapshot::Window{3, std::nullopt, std::nullopt}));
    // Only the System Settings window has an owner entry.
    ASSERT_EQ(snapshot.windowOwners.size(), 1u);
    EXPECT_EQ(snapshot.windowOwners[0].bundleIdentifier, "com.apple.systempreferences");

    // Builds each bad case from the valid snapshot with a single change.
    auto edited = [&](const std::function<void(nlohmann::json&)>& edit) {
        auto j = nlohmann::json::parse(snapshot.toJson());
        edit(j);
        return j.dump();
    };
    struct Case {
        const char* name;
        std::string text;
    } cases[] = {
        {"not JSON", "{\"devices\": ["},
        {"not an object", "[]"},
        {"a member missing", edited([](auto& j) { j.erase("apps"); })},
        {"a member of another type", edited([](auto& j) { j["defaultOutput"] = "41"; })},
        {"a device that is not an object", edited([](auto& j) { j["devices"].push_back(7); })},
        {"a key of another shape", edited([](auto& j) {
             // Adds a key entry whose shape differs from the one the reader accepts.
             j["keys"].push_back({12, 0});
         })},
        {"a window that is not an object", edited([](auto& j) { j["windows"].push_back("front"); })},
        {"a layer with a fraction", edited([](auto& j) { j["windows"][0]["layer"] = 0.5; })},
        {"bounds of three numbers", edited([](auto& j) { j["windows"][0]["bounds"].erase(3); })},
        {"bounds of text", edited([](auto& j) { j["windows"][0]["bounds"][0] = "0"; })},
        {"an owner beyond a process id", edited([](auto& j) { j["windowOwners"][0]["pid"] = 1LL << 40; })},
        {"too large",
         edited([](auto& j) { j["apps"][0]["path"] = std::string(WorldSnapshot::maxBytes, 'a'); })},
        {"nested too deep", std::string(64, '[') + std::string(64, ']')},
        {"deep inside a member", edited([](auto& j) {
             // Only 8 levels here, but nested under apps[0] they are counted from the root.
             j["apps"][0]["extra"] = nlohmann::json::parse(std::string(8, '[') + std::string(8, ']'));
         })},
    };
    // Each case is refused as a whole with nullopt, with no partial snapshot.
    for (const auto& c : cases)
        EXPECT_EQ(WorldSnapshot::fromJson(c.text), std::nullopt) << c.name;
    // Brackets inside strings are text, not nesting.
    EXPECT_TRUE(
        WorldSnapshot::fromJson(edited([](auto& j) { j["apps"][0]["path"] = std::string(64, '['); })));
}

} // namespace
} // namespace tw::host::test
