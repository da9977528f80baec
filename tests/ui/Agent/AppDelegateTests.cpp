#include "App/AppDelegate.h"
#include "App/SettingsLauncher.h"
#include "Shared/Shared.h"
#include "UI/MusicQualityRow.h"
#include "UI/PanelModel.h"
#include "Verdel/VDKitFonts.h"
#include "Verdel/VDStatusPanel.h"
#include "tests/support/AgentRig.h"

#include <gtest/gtest.h>

namespace tw::test {
namespace {

using Auth = BluetoothAuthorization;
const std::string kBuds = "AA:BB:CC:DD:EE:01";
const std::string kBudsKey = "aa-bb-cc-dd-ee-01";

// The delegate over the simulated Mac with its settings program installed and its quit counted.
struct DelegateRig : AgentRig {
    std::unique_ptr<AppDelegate> delegate;
    int terminations = 0;

    DelegateRig() {
        world.bluetooth.setAuthorization(Auth::allowedAlways);
        world.bluetooth.pair(sim::SimBluetooth::quickHeadphone(kBuds, "Buds"));
        // The built bundle, for the kit's fonts; the simulated disk holds the settings program in it.
        bundle.setPath(TW_BINARY_DIR "/Tonwell.app");
        auto settingsApp = SettingsLauncher::url(bundle);
        world.workspace.install(
            {SettingsLauncher::bundleIdentifier, "Tonwell Settings", settingsApp, std::nullopt});
        world.files.addItem(settingsApp / "Contents" / "MacOS" / "Tonwell Settings");
        delegate = std::make_unique<AppDelegate>(machine, monitor);
        delegate->terminate = [this] { ++terminations; };
    }
    ~DelegateRig() { delegate.reset(); }

    // Each opening of the settings program so far: true for the welcome guide. The launcher opens it a
    // moment after it is asked, and the copy has started before the next open.
    std::vector<bool> openedSettings() {
        clock.advance(SettingsLauncher::delay + sim::SimWorkspace::openSeconds);
        std::vector<bool> guides;
        for (const auto& open : world.workspace.opens())
            guides.push_back(open.configuration.arguments == std::vector<std::string>{"--onboarding"});
        return guides;
    }

    Services& ds() { return delegate->services(); }
    void save(std::optional<HotkeyCombo> hotkey = std::nullopt, bool pinInput = true) {
        DeviceSetting d;
        d.address = kBuds;
        d.name = "Buds";
        d.hotkey = hotkey;
        d.pinInput = pinInput;
        settings.setDevices({d});
    }
    // The buds' two sides on the simulated Mac, read through the registry.
    void setBattery(int left, int right) {
        world.setBattery(kBuds, {left, right, std::nullopt, std::nullopt, true});
    }
    // The buds saved, their battery at 80 and 70, and the agent started.
    void startWithTheBudsBattery() {
        save();
        setBattery(80, 70);
        delegate->applicationDidFinishLaunching();
    }
};

TEST(AppDelegate, ManyChangesInOneTurnGiveOneRefreshPass) {
    DelegateRig rig;
    rig.delegate->applicationDidFinishLaunching();
    rig.clock.advance(1.0);
    int passes = rig.delegate->refreshPasses();
    for (int i = 0; i < 5; ++i)
        rig.delegate->refresh();
    rig.clock.runDue();
    EXPECT_EQ(rig.delegate->refreshPasses(), passes + 1);
    // A change after the pass queues the next one.
    rig.delegate->refresh();
    rig.clock.runDue();
    EXPECT_EQ(rig.delegate->refreshPasses(), passes + 2);
}

// One pass for a burst of service changes: the open panel redraws once, the device items are redrawn
// in it and not again until the next change.
TEST(AppDelegate, ARefreshPassRedrawsTheOpenPanelOnceAndTheItemsOnce) {
    DelegateRig rig;
    rig.save();
    rig.delegate->applicationDidFinishLaunching();
    rig.clock.advance(1.0);
    StatusMenuController& menu = *rig.delegate->statusMenu();
    ASSERT_EQ(rig.delegate->deviceItems()->items().size(), 1u);
    StatusItem& buds = *rig.delegate->deviceItems()->items().at(kBudsKey);
    EXPECT_EQ(rig.strip.items().size(), 2u) << "the device item left of the main item";
    ASSERT_TRUE(rig.strip.click(StatusMenuController::autosaveName));
    const int generation = menu.model()->generation();
    const int passes = rig.delegate->refreshPasses();

    buds.setToolTip("stale");
    Services& s = rig.ds();
    for (auto* change : {&s.pinner.onChange, &s.mediaKeys.onChange, &s.volume.onChange, &s.battery.onChange,
                         &s.bluetooth.onChange})
        (*change)();
    rig.clock.runDue();
    EXPECT_EQ(rig.delegate->refreshPasses(), passes + 1);
    EXPECT_EQ(menu.model()->generation(), generation + 1);
    EXPECT_EQ(buds.toolTip(), "Buds: Not connected");

    buds.setToolTip("stale");
    rig.clock.advance(1.0);
    EXPECT_EQ(buds.toolTip(), "stale");
    EXPECT_EQ(menu.model()->generation(), generation + 1);
}

TEST(AppDelegate, WithoutSavedDevicesBluetoothIsNotStartedUntilTheFirstIsAdded) {
    DelegateRig rig;
    rig.world.bluetooth.setAuthorization(Auth::notDetermined);
    rig.world.bluetooth.answerPrompt(Auth::allowedAlways, 2.0);
    rig.delegate->applicationDidFinishLaunching();
    rig.clock.advance(5.0);
    EXPECT_EQ(rig.world.bluetooth.authorization(), Auth::notDetermined); // never asked

    rig.save();
    rig.clock.advance(5.0);
    EXPECT_EQ(rig.world.bluetooth.authorization(), Auth::allowedAlways);
    // Started: a connection the system makes on its own is now seen.
    rig.world.bluetooth.connectOnItsOwn(kBuds);
    rig.clock.advance(3.0);
    auto phase = rig.ds().bluetooth.phase(kBudsKey);
    ASSERT_TRUE(phase);
    EXPECT_EQ(phase->kind, BluetoothManager::Phase::Kind::connected);
}

TEST(AppDelegate, AppVolumeChangesNeitherRefreshNorTouchHotkeys) {
    DelegateRig rig;
    rig.save(HotkeyCombo{40, 0x300});
    rig.delegate->applicationDidFinishLaunching();
    rig.clock.advance(1.0);
    auto before = rig.world.hotKeys.registered();
    ASSERT_EQ(before.size(), 1u);
    int passes = rig.delegate->refreshPasses();

    rig.local.post(Settings::changed, "appVolumes");
    rig.clock.advance(1.0);
    EXPECT_EQ(rig.delegate->refreshPasses(), passes);

    // An option that touches no shortcut keeps the registration (same id); a new shortcut re-registers.
    rig.save(HotkeyCombo{40, 0x300}, false);
    rig.clock.advance(1.0);
    auto same = rig.world.hotKeys.registered();
    ASSERT_EQ(same.size(), 1u);
    EXPECT_EQ(same[0].id.id, before[0].id.id);
    EXPECT_EQ(rig.delegate->refreshPasses(), passes + 1);

    rig.save(HotkeyCombo{11, 0x100});
    rig.clock.advance(1.0);
    auto changed = rig.world.hotKeys.registered();
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_NE(changed[0].id.id, before[0].id.id);
    EXPECT_EQ(changed[0].keyCode, 11u);
}

TEST(AppDelegate, AHotkeyToggleWaitsForPermission) {
    DelegateRig rig;
    rig.world.bluetooth.setAuthorization(Auth::notDetermined);
    rig.save(HotkeyCombo{40, 0x300});
    rig.delegate->applicationDidFinishLaunching(); // asks for permission: the prompt stays open
    rig.clock.advance(1.0);
    ASSERT_TRUE(rig.world.hotKeys.press(40, 0x300));
    rig.clock.advance(1.0);
    EXPECT_FALSE(rig.ds().bluetooth.phase(kBudsKey));
    rig.world.bluetooth.setAuthorization(Auth::allowedAlways);
    rig.clock.advance(3.0);
    EXPECT_TRUE(rig.ds().bluetooth.phase(kBudsKey));
}

TEST(AppDelegate, ReconnectOfADeviceThatIsNotConnectedAnswersFalseAtOnce) {
    DelegateRig rig;
    rig.save();
    rig.delegate->applicationDidFinishLaunching();
    std::optional<bool> answer;
    rig.ds().switcher.reconnect(kBuds, [&](bool ok) { answer = ok; });
    EXPECT_EQ(answer, false);
    auto phase = rig.ds().bluetooth.phase(kBudsKey);
    EXPECT_TRUE(!phase || phase->kind == BluetoothManager::Phase::Kind::disconnected);
}

TEST(AppDelegate, AConnectRereadsTheBattery) {
    DelegateRig rig;
    rig.startWithTheBudsBattery();
    rig.clock.advance(1.0);

    rig.world.bluetooth.connectOnItsOwn(kBuds);
    rig.clock.advance(2.5);
    EXPECT_TRUE(rig.ds().battery.levels().empty());
    rig.clock.advance(1.5);
    EXPECT_EQ(rig.ds().battery.levels().count(kBudsKey), 1u);
}

// The delegate's own connect handler: a connect the user or a wake asked for makes the headphone the
// output and frees its one repair; one the system made, or the repair's own, does neither.
TEST(AppDelegate, OnlyAUserOrWakeConnectStartsTheSwitcherAndFreesTheRepair) {
    const std::pair<ConnectReason, bool> reasons[] = {{ConnectReason::user, true},
                                                      {ConnectReason::wake, true},
                                                      {ConnectReason::repair, false},
                                                      {ConnectReason::external, false}};
    for (const auto& [reason, starts] : reasons) {
        SCOPED_TRACE(caseName(reason));
        DelegateRig rig;
        rig.save();
        rig.delegate->applicationDidFinishLaunching();
        const AudioObjectID speakers = rig.world.audio.addDevice(
            {"BuiltInSpeakerDevice", "MacBook Speakers", AudioTransport::builtIn, 0, 2});
        rig.world.audio.addHeadphoneAudio(kBuds);
        rig.world.audio.setDefaultOutput(speakers);
        rig.ds().switcher.repairUsed.insert(kBudsKey);

        rig.ds().bluetooth.onConnected(kBudsKey, reason);
        rig.clock.advance(1.0);
        EXPECT_EQ(rig.ds().switcher.repairUsed.count(kBudsKey), starts ? 0u : 1u);
        EXPECT_EQ(rig.world.audio.defaultOutput() != speakers, starts);
    }
}

// A reconnect closes the link, waits 2 s, then opens it again as a repair and answers with the result.
TEST(AppDelegate, ReconnectOfAConnectedDeviceClosesPausesAndConnectsForRepair) {
    DelegateRig rig;
    rig.save();
    rig.world.bluetooth.connectOnItsOwn(kBuds);
    rig.delegate->applicationDidFinishLaunching();
    rig.clock.advance(3.0);
    ASSERT_EQ(rig.ds().bluetooth.phase(kBudsKey)->kind, BluetoothManager::Phase::Kind::connected);
    std::vector<ConnectReason> reasons;
    auto handler = rig.ds().bluetooth.onConnected;
    rig.ds().bluetooth.onConnected = [&](const std::string& address, ConnectReason reason) {
        reasons.push_back(reason);
        handler(address, reason);
    };
    rig.world.bluetooth.clearCalls();
    const double asked = rig.clock.now();

    std::optional<bool> answer;
    rig.ds().switcher.reconnect(kBuds, [&](bool ok) { answer = ok; });
    rig.clock.advance(10.0);
    EXPECT_EQ(answer, true);
    EXPECT_EQ(reasons, std::vector<ConnectReason>{ConnectReason::repair});
    const auto closes = rig.world.bluetooth.callTimes("close", kBudsKey);
    const auto opens = rig.world.bluetooth.callTimes("open", kBudsKey);
    ASSERT_EQ(closes.size(), 1u);
    ASSERT_EQ(opens.size(), 1u);
    // The close blocks for its 0.3 s; the pause follows its end.
    EXPECT_NEAR(closes[0], asked, 0.05);
    EXPECT_NEAR(opens[0] - closes[0], 0.3 + AppDelegate::reconnectPause, 0.05);
    EXPECT_EQ(rig.ds().bluetooth.phase(kBudsKey)->kind, BluetoothManager::Phase::Kind::connected);
}

// While the user refuses Bluetooth, settings changes and hotkey presses queue their work once each; the
// permission then runs one toggle, not one per press.
TEST(AppDelegate, WorkWaitingForBluetoothIsCoalesced) {
    DelegateRig rig;
    rig.world.bluetooth.setAuthorization(Auth::denied);
    rig.save(HotkeyCombo{40, 0x300});
    rig.delegate->applicationDidFinishLaunching();
    rig.clock.advance(1.0);
    for (int i = 0; i < 50; ++i) {
        rig.settings.setHideMenuIcon(i % 2 == 0);
        ASSERT_TRUE(rig.world.hotKeys.press(40, 0x300));
        rig.clock.advance(0.1);
    }
    EXPECT_LE(BluetoothAccess::shared().waiting(), 3u);

    rig.world.bluetooth.setAuthorization(Auth::allowedAlways);
    rig.clock.advance(3.0);
    EXPECT_EQ(rig.world.bluetooth.callTimes("open", kBudsKey).size(), 1u);
    EXPECT_EQ(rig.ds().bluetooth.phase(kBudsKey)->kind, BluetoothManager::Phase::Kind::connected);
}

// The Mac's own microphone and speakers, and the buds (music at 48 kHz, calls at 16 kHz) connected as the
// output and the input, with pinning off: a call app that records takes the buds down to their call rate.
struct CallRig : DelegateRig {
    AudioObjectID speakers = 0;
    AudioObjectID budsOutput = 0;

    CallRig() {
        settings.setOnboardingDone(true);
        settings.setPinInput(false);
        world.audio.setDefaultInput(world.audio.addDevice(
            {"BuiltInMicrophoneDevice", "MacBook Pro Microphone", AudioTransport::builtIn, 1, 0}));
        speakers = world.audio.addDevice(
            {"BuiltInSpeakerDevice", "MacBook Pro Speakers", AudioTransport::builtIn, 0, 2});
        world.audio.setDefaultOutput(speakers);
        sim::HeadphoneAudio buds;
        buds.address = kBuds;
        buds.name = "Pebble Buds";
        world.audio.describeHeadphone(buds);
        budsOutput = world.audio.addHeadphoneAudio(kBuds).front();
        delegate->applicationDidFinishLaunching();
        clock.advance(1.0);
    }
    // The open panel's second line of the music-quality row; empty when it has none.
    std::string qualityLine() {
        auto* row = delegate->statusMenu()->panel()->window()->findChild<MusicQualityRow*>();
        return row->detail().value_or(QString()).section('\n', 1).toStdString();
    }
    std::size_t rateListeners(AudioObjectID device) const {
        return world.audio.listenerCount(device, AudioPropertyAddress{AudioSelector::nominalSampleRate});
    }
};

// The buds drop to their call rate half a second after the call starts recording, and nothing else changes
// then: the open panel reads the new rate within a second of the drop, and the music rate after the call.
TEST(AppDelegate, TheOpenPanelReadsTheOutputsRateThroughACall) {
    CallRig rig;
    ASSERT_TRUE(rig.strip.click(StatusMenuController::autosaveName));
    rig.clock.advance(1.0);
    ASSERT_EQ(rig.qualityLine(), "Pebble Buds: 48 kHz, full quality");

    const ProcessID call = rig.world.launchApp("us.zoom.xos");
    const std::pair<bool, const char*> steps[] = {{true, "Pebble Buds: 16 kHz, call quality"},
                                                  {false, "Pebble Buds: 48 kHz, full quality"}};
    for (const auto& [recording, line] : steps) {
        SCOPED_TRACE(recording);
        rig.world.setRecording(call, recording);
        rig.clock.advance(sim::SimAudioHardware::callSwitchSeconds + 1.0);
        EXPECT_EQ(rig.qualityLine(), line);
    }
}

// The rate is heard on whichever device is the default output, on that one alone; a default output that
// vanishes leaves nothing registered on it, and nothing stays registered once the agent is gone.
TEST(AppDelegate, TheRateIsHeardOnTheDefaultOutputAloneAndNotAfterTheAgent) {
    CallRig rig;
    EXPECT_EQ(rig.rateListeners(rig.budsOutput), 1u);
    EXPECT_EQ(rig.rateListeners(rig.speakers), 0u);

    rig.world.audio.setDefaultOutput(rig.speakers);
    rig.clock.advance(1.0);
    EXPECT_EQ(rig.rateListeners(rig.budsOutput), 0u);
    EXPECT_EQ(rig.rateListeners(rig.speakers), 1u);

    rig.world.audio.setDefaultOutput(rig.budsOutput);
    rig.clock.advance(1.0);
    ASSERT_TRUE(rig.strip.click(StatusMenuController::autosaveName));
    rig.world.setRecording(rig.world.launchApp("us.zoom.xos"), true);
    rig.clock.advance(2.0);
    EXPECT_EQ(rig.qualityLine(), "Pebble Buds: 16 kHz, call quality");

    // The buds go away as the default output; the system moves it to the speakers.
    rig.world.audio.removeHeadphoneAudio(kBuds);
    rig.clock.advance(1.0);
    EXPECT_EQ(rig.rateListeners(rig.budsOutput), 0u);
    EXPECT_EQ(rig.rateListeners(rig.speakers), 1u);
    EXPECT_EQ(rig.qualityLine(), "");

    rig.delegate.reset();
    EXPECT_EQ(rig.rateListeners(rig.speakers), 0u);
    EXPECT_EQ(rig.world.audio.listenerCount(kAudioObjectSystemObject,
                                            AudioPropertyAddress{AudioSelector::defaultOutputDevice}),
              0u);
}

// The status menu reads the battery through the delegate at each opening.
TEST(AppDelegate, OpeningThePanelRereadsTheBattery) {
    DelegateRig rig;
    rig.startWithTheBudsBattery();
    rig.clock.advance(1.0);
    rig.world.bluetooth.connectOnItsOwn(kBuds);
    rig.clock.advance(5.0);
    ASSERT_EQ(rig.ds().battery.levels().at(kBudsKey).left, 80);

    rig.setBattery(60, 70);
    ASSERT_TRUE(rig.strip.click(StatusMenuController::autosaveName));
    rig.clock.advance(5.0);
    EXPECT_EQ(rig.ds().battery.levels().at(kBudsKey).left, 60);
}

TEST(AppDelegate, TheBatteryTimerReadsOnlyWhileASavedDeviceIsConnected) {
    DelegateRig rig;
    rig.startWithTheBudsBattery();
    rig.clock.advance(400.0);
    EXPECT_TRUE(rig.ds().battery.levels().empty());
}

// While a saved device is connected the timer rereads every 300 s, late by at most its tolerance.
TEST(AppDelegate, TheBatteryTimerRereadsAConnectedDeviceEveryFiveMinutes) {
    DelegateRig rig;
    rig.startWithTheBudsBattery();
    rig.world.bluetooth.connectOnItsOwn(kBuds);
    rig.clock.advance(10.0); // the connect's own reread
    ASSERT_EQ(rig.ds().battery.levels().at(kBudsKey).left, 80);

    rig.setBattery(50, 40);
    rig.clock.advance(AppDelegate::batteryInterval - 10.0 - 0.5);
    EXPECT_EQ(rig.ds().battery.levels().at(kBudsKey).left, 80) << "read before its time";
    rig.clock.advance(0.5 + AppDelegate::batteryTolerance + 5.0);
    EXPECT_EQ(rig.ds().battery.levels().at(kBudsKey).left, 50);

    rig.setBattery(30, 40);
    rig.clock.advance(AppDelegate::batteryInterval + AppDelegate::batteryTolerance);
    EXPECT_EQ(rig.ds().battery.levels().at(kBudsKey).left, 30);
}

TEST(AppDelegate, ReopenShowsTheHiddenItemAndOpensSettingsOrTheGuide) {
    DelegateRig rig;
    rig.settings.setHideMenuIcon(true);
    rig.delegate->applicationDidFinishLaunching();
    ASSERT_EQ(rig.openedSettings(), (std::vector<bool>{true})); // first launch: the guide
    StatusItem& item = *rig.delegate->statusMenu()->item();
    EXPECT_FALSE(item.isVisible());
    EXPECT_TRUE(rig.delegate->applicationShouldHandleReopen());
    EXPECT_FALSE(rig.settings.hideMenuIcon());
    EXPECT_TRUE(item.isVisible());
    EXPECT_EQ(rig.openedSettings(), (std::vector<bool>{true, true}));

    rig.settings.setOnboardingDone(true);
    rig.delegate->applicationShouldHandleReopen();
    EXPECT_EQ(rig.openedSettings(), (std::vector<bool>{true, true, false}));
    // The settings program's own commands open it the same way.
    auto settingsProgram = rig.bus.endpoint(rig.clock);
    settingsProgram->post({Shared::commandName, "openGuide", {}});
    rig.clock.advance(0.1);
    EXPECT_EQ(rig.openedSettings(), (std::vector<bool>{true, true, false, true}));
}

// The panel's settings and guide rows open the settings program through the delegate; any settings change
// applies the item's visibility.
TEST(AppDelegate, ThePanelOpensSettingsThroughTheHookAndSettingsChangesShowOrHideTheItem) {
    DelegateRig rig;
    rig.settings.setOnboardingDone(true);
    rig.delegate->applicationDidFinishLaunching();
    StatusMenuController& menu = *rig.delegate->statusMenu();
    // Picked one right after the other: the second replaces the first, still waiting.
    menu.model()->openSettings();
    menu.model()->openGuide();
    EXPECT_EQ(rig.openedSettings(), (std::vector<bool>{true}));
    menu.model()->openSettings();
    EXPECT_EQ(rig.openedSettings(), (std::vector<bool>{true, false}));

    rig.settings.setHideMenuIcon(true);
    EXPECT_FALSE(menu.item()->isVisible());
    rig.settings.setHideMenuIcon(false);
    EXPECT_TRUE(menu.item()->isVisible());
}

// The start line, then the updates' start as the last step; the kit's fonts are registered from the
// bundle before anything is shown. With onboarding done, nothing opens.
TEST(AppDelegate, StartUpRegistersTheFontsLogsItsLineAndStartsUpdatesLast) {
    DelegateRig rig;
    rig.save();
    rig.settings.setOnboardingDone(true);
    rig.delegate->applicationDidFinishLaunching();
    auto lines = rig.systemLog.messages();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2],
              "Tonwell ? (?) started on macOS 15.5, accessibility false, 1 saved devices");
    EXPECT_EQ(lines.back(), "updates: off, no public key for the update framework in this build");
    EXPECT_TRUE(VDKitFonts::face("InstrumentSans-SemiBold"));
    EXPECT_TRUE(rig.openedSettings().empty());
    EXPECT_EQ(rig.terminations, 0);
}

// From a disk image, a yes to the move relaunches the installed copy: this one quits and starts nothing.
// A no starts as usual.
TEST(AppDelegate, AMoveToApplicationsThatRelaunchesStartsNothing) {
    for (bool move : {true, false}) {
        SCOPED_TRACE(move);
        DelegateRig rig;
        rig.save();
        rig.bundle.setPath("/Volumes/Tonwell/Tonwell.app");
        rig.bundle.setInfoValue("CFBundleExecutable", std::string("Tonwell"));
        rig.world.files.addItem("/Volumes/Tonwell/Tonwell.app/Contents/MacOS/Tonwell");
        rig.dialogs.answerAlert(move ? "Move to Applications" : "Not Now");
        rig.delegate->applicationDidFinishLaunching();
        rig.clock.advance(5.0);
        EXPECT_EQ(rig.terminations, move ? 1 : 0);
        auto lines = rig.systemLog.messages();
        bool started = std::any_of(lines.begin(), lines.end(), [](const auto& l) {
            return l.find(" started on macOS ") != std::string::npos;
        });
        EXPECT_EQ(started, !move);
        EXPECT_EQ(rig.store.object("agent.bluetoothAccess").has_value(), !move);
    }
}

} // namespace
} // namespace tw::test
