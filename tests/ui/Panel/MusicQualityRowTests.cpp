/*
 * Drives a MusicQualityRow over a simulated Mac through RowRig, which builds the panel rig, shows
 * the row and adds helpers to connect a headset, start a recording app and make another app keep
 * retaking the default input. After each change to the world, tests call step() so the model
 * redraws and layout runs before they read the row's detail lines, the buttons below it and its
 * options menu. The static helpers statusLine, kilohertz and outputLine are checked directly
 * against tables of expected text.
 */
#include "UI/ActionItem.h"
#include "UI/MusicQualityRow.h"
#include "Verdel/VDIconButton.h"
#include "Verdel/VDSwitch.h"
#include "tests/ui/Panel/PanelRig.h"

#include <QApplication>
#include <QMenu>
#include <QTest>
#include <gtest/gtest.h>

namespace tw::test {
namespace {

using Override = InputPinner::Override;
using Case = InputPinner::Status::Case;

// Used both to describe the simulated headphone and, normalized with an ":input" suffix, to look
// up its microphone's device ID.
const std::string kHeadset = "4C:87:5D:1A:22:E0";
// Launched by startMeeting and marked as recording, which is what the step named "in a call"
// relies on.
const std::string kZoom = "us.zoom.xos";

struct RowRig : PanelRig {
    // Built from the inherited model; the PanelRig base, and with it the started services, exists
    // before this member is initialised.
    MusicQualityRow row{model};
    explicit RowRig(Mac mac = Mac::builtIn) : PanelRig(mac) {
        // Shown at a fixed size so step()'s layout pass has real geometry to work with.
        row.resize(284, 80);
        row.show();
    }
    // A Bluetooth headset's devices appear and the system makes them the defaults.
    AudioObjectID connectHeadset(double sampleRate = 48000) {
        sim::HeadphoneAudio headset;
        headset.address = kHeadset;
        headset.name = "Pebble Buds";
        headset.sampleRate = sampleRate;
        world.audio.describeHeadphone(headset);
        world.audio.addHeadphoneAudio(kHeadset);
        // Half a simulated second lets the services see the new devices before the input ID is
        // looked up; the dereference assumes that device exists.
        clock.advance(0.5);
        return *world.audio.deviceID(normalizedAddress(kHeadset) + ":input");
    }
    void startMeeting() {
        world.setRecording(world.launchApp(kZoom), true);
        clock.advance(0.5);
    }
    // Another app keeps moving the input back to the headset until the pinner gives up.
    void fight(AudioObjectID headsetMic) {
        // Re-asserts the headset mic every 0.05 s; six simulated seconds is enough for the pinner
        // to reach the fighting state, which the callers assert right after.
        world.audio.insistOnDefaultInput(headsetMic, 0.05);
        clock.advance(6);
    }
    QStringList below() const {
        QStringList shown;
        // Empty when the whole area below is hidden, even if single actions inside it are not.
        if (row.below()->isHidden())
            return shown;
        // Titles are collected in a fixed order, Try Again first, so tests can compare against an
        // ordered list.
        for (RowAction* action : {row.tryAgainAction(), row.overrideAction()})
            if (!action->isHidden())
                shown << action->title();
        return shown;
    }
};

// A separator with text becomes a "# " heading and one without becomes "---"; other items get " ✓"
// when checked and " (disabled)" when disabled, e.g. "Built-in Microphone (none) ✓ (disabled)".
QStringList titles(const QMenu& menu) {
    QStringList out;
    for (QAction* action : menu.actions())
        out << (action->isSeparator()
                    ? (plainMenuText(action->text()).isEmpty() ? "---" : "# " + plainMenuText(action->text()))
                    : plainMenuText(action->text()) + (action->isChecked() ? " ✓" : "") +
                          (action->isEnabled() ? "" : " (disabled)"));
    return out;
}

TEST(MusicQualityRow, TheOverrideButtonFollowsThePinnerAndTheCallMode) {
    struct Step {
        const char* name;
        std::function<void(RowRig&)> setUp;
        QString title;
        Override after;
    };
    const std::vector<Step> steps{
        {"outside a call", [](RowRig&) {}, "Allow Headphone Mic Now", Override::allowHeadphoneMic},
        {"headphone mic allowed", [](RowRig& r) { r.s.pinner.startOver(Override::allowHeadphoneMic); },
         "Back to Music Quality", Override::none},
        {"in a call", [](RowRig& r) { r.startMeeting(); }, "Back to Music Quality", Override::forcePin},
        {"calls always use the headphone mic",
         [](RowRig& r) { r.settings.setCallMode(CallModeOption::alwaysHeadphoneMic); },
         "Back to Music Quality", Override::forcePin},
    };
    // A fresh rig per step keeps one step's override or call state from leaking into the next.
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        RowRig rig;
        rig.connectHeadset();
        step.setUp(rig);
        rig.step();
        EXPECT_EQ(rig.below(), QStringList{step.title});
        // From none, a click sets allowHeadphoneMic outside a call and forcePin in a call or when
        // calls always use the headphone mic; from allowHeadphoneMic it returns to none.
        QTest::mouseClick(rig.row.overrideAction(), Qt::LeftButton);
        EXPECT_EQ(rig.s.pinner.override(), step.after);
        EXPECT_FALSE(rig.s.pinner.policy().isFighting);
    }
}

TEST(MusicQualityRow, ButtonsBelowDependOnTheSwitchAndOnAFight) {
    RowRig rig;
    const AudioObjectID headsetMic = rig.connectHeadset();
    rig.fight(headsetMic);
    rig.step();
    ASSERT_EQ(rig.s.pinner.status().kind, Case::fighting);
    EXPECT_EQ(rig.row.detail()->split('\n').front(), "Another app keeps switching the mic");
    EXPECT_EQ(rig.below(), QStringList({"Try Again", "Allow Headphone Mic Now"}));

    // Trying again starts a fresh policy and keeps the override.
    QTest::mouseClick(rig.row.tryAgainAction(), Qt::LeftButton);
    EXPECT_NE(rig.s.pinner.status().kind, Case::fighting);
    EXPECT_EQ(rig.s.pinner.override(), Override::none);
    // Stops the simulated app from retaking the input, so the later steps see no new fight.
    rig.world.audio.insistOnDefaultInput(std::nullopt);

    // Switched off: no buttons, and the detail still tells the pinner's state.
    QTest::mouseClick(rig.row.qualitySwitch(), Qt::LeftButton);
    EXPECT_FALSE(rig.settings.pinInput());
    rig.clock.advance(0.5);
    rig.step();
    EXPECT_FALSE(rig.row.on());
    EXPECT_FALSE(rig.row.qualitySwitch()->isOn());
    EXPECT_EQ(rig.row.detail()->split('\n').front(), "Off: apps may switch your headphones to call quality");
    EXPECT_TRUE(rig.below().isEmpty());
}

// The settings program turned pinning off in the shared file and its "reload" has not come yet: the pinner
// still reports the fight, and the row offers only "Try Again".
TEST(MusicQualityRow, PinningOffWhileThePinnerStillFightsShowsOnlyTryAgain) {
    RowRig rig;
    rig.fight(rig.connectHeadset());
    // Written straight into the store, bypassing the Settings setter, so the pinner has not
    // reacted yet.
    rig.agent.store.set("pinInput", false);
    rig.step();
    ASSERT_EQ(rig.s.pinner.status().kind, Case::fighting);
    EXPECT_FALSE(rig.row.on());
    EXPECT_EQ(rig.below(), QStringList{"Try Again"});
}

TEST(MusicQualityRow, TheStatusLineNamesWhatThePinnerDoes) {
    // Each status paired with its exact text; the names carried by pinned and refused appear
    // unchanged, angle brackets included.
    const std::vector<std::pair<InputPinner::Status, QString>> lines{
        {InputPinner::Status::pinned("MacBook <Pro> Microphone"),
         "Using MacBook <Pro> Microphone for calls and dictation"},
        {Case::off, "Off: apps may switch your headphones to call quality"},
        {Case::idle, "Headphones are not using their mic"},
        {Case::releasedForCall, "In a call: headphone mic allowed"},
        {Case::releasedManually, "Headphone mic allowed"},
        {Case::noMicrophone, "This Mac has no built-in microphone"},
        {Case::fighting, "Another app keeps switching the mic"},
        {InputPinner::Status::refused("MacBook Microphone"),
         "Could not switch the mic to MacBook Microphone"},
    };
    for (const auto& [status, line] : lines)
        EXPECT_EQ(MusicQualityRow::statusLine(status), line);
}

TEST(MusicQualityRow, TheSecondLineGivesABluetoothOutputsRateInTheUsersNumbers) {
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const QLocale german(QLocale::German, QLocale::Germany);
    // The fraction is dropped when zero and uses the locale's decimal separator: 44100 gives
    // "44.1" in English and "44,1" in German.
    EXPECT_EQ(MusicQualityRow::kilohertz(48000, english), "48");
    EXPECT_EQ(MusicQualityRow::kilohertz(44100, english), "44.1");
    EXPECT_EQ(MusicQualityRow::kilohertz(44100, german), "44,1");
    EXPECT_EQ(MusicQualityRow::kilohertz(16000, german), "16");
    EXPECT_EQ(MusicQualityRow::kilohertz(88200, german), "88,2");

    struct Case {
        const char* name;
        double rate;
        bool unreadable;
        std::optional<QString> line;
    };
    // A rate that cannot be read, or is NaN, gives no second line and a one-line detail; 16000 is
    // labelled call quality, 48000 and 44100 full quality.
    const std::vector<Case> cases{
        {"full quality", 48000, false, "Pebble Buds: 48 kHz, full quality"},
        {"CD rate", 44100, false, "Pebble Buds: 44.1 kHz, full quality"},
        {"call quality", 16000, false, "Pebble Buds: 16 kHz, call quality"},
        {"unreadable rate", 48000, true, std::nullopt},
        {"no rate at all", std::nan(""), false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RowRig rig;
        rig.connectHeadset(c.rate);
        if (c.unreadable)
            rig.world.audio.failRead(0, AudioSelector::nominalSampleRate);
        EXPECT_EQ(MusicQualityRow::outputLine(rig.world.audio, english), c.line);
        rig.step();
        EXPECT_EQ(rig.row.detail()->split('\n').size(), c.line ? 2 : 1);
    }

    // A wired output shows no second line.
    RowRig rig;
    EXPECT_EQ(MusicQualityRow::outputLine(rig.world.audio, english), std::nullopt);
}

TEST(MusicQualityRow, TheOptionsMenuListsMicrophonesAndCallModes) {
    RowRig rig;
    rig.connectHeadset();
    // The USB input appears under Microphone after the built-in one; the other added device does
    // not appear in the menu at all.
    const AudioObjectID usb =
        rig.world.audio.addDevice({"USBMic", "Desk <USB> Mic", AudioTransport::usb, 1, 0});
    rig.world.audio.addDevice({"Agg", "Aggregate", fourCC("grup"), 1, 1});
    (void)usb;

    QMenu menu;
    rig.row.fillOptionsMenu(menu);
    EXPECT_EQ(titles(menu), QStringList({"# Microphone", "Built-in Microphone ✓", "Desk <USB> Mic", "---",
                                         "# During Calls", "Automatic (release during calls) ✓",
                                         "Always allow headphone mic", "Never release"}));

    // Index 0 is the heading and 1 the built-in microphone, so 2 is "Desk <USB> Mic".
    menu.actions()[2]->trigger();
    EXPECT_EQ(rig.settings.preferredInputUID(), "USBMic");
    // An override is set first so the next check shows that choosing a call mode clears it; index
    // 7 is "Never release", stored as alwaysPinned.
    rig.s.pinner.startOver(Override::allowHeadphoneMic);
    menu.actions()[7]->trigger();
    EXPECT_EQ(rig.settings.callMode(), CallModeOption::alwaysPinned);
    EXPECT_EQ(rig.s.pinner.override(), Override::none) << "choosing a call mode ends the override";

    // A stored microphone that is gone leaves every item off; an unknown call mode reads as automatic.
    rig.settings.setPreferredInputUID("Gone");
    rig.agent.store.set("callMode", std::string("sometimes"));
    QMenu again;
    rig.row.fillOptionsMenu(again);
    EXPECT_EQ(titles(again), QStringList({"# Microphone", "Built-in Microphone", "Desk <USB> Mic", "---",
                                          "# During Calls", "Automatic (release during calls) ✓",
                                          "Always allow headphone mic", "Never release"}));
    // Choosing the built-in microphone clears the stored preference instead of storing its UID.
    again.actions()[1]->trigger();
    EXPECT_EQ(rig.settings.preferredInputUID(), std::nullopt);

    // The options button opens it at the pointer.
    QTest::mouseClick(rig.row.optionsButton(), Qt::LeftButton, {}, QPoint(12, 12));
    auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_TRUE(popup);
    // Eight entries: two headings, two microphones, one separator and three call modes.
    EXPECT_EQ(popup->actions().size(), 8);
    popup->close();
}

TEST(MusicQualityRow, AMacWithoutMicrophone) {
    // This Mac has only speakers, so the built-in entry reads "(none)" and is checked but
    // disabled.
    RowRig rig(PanelRig::Mac::noMicrophone);
    rig.step();
    EXPECT_EQ(rig.row.detail()->split('\n').front(), "This Mac has no built-in microphone");
    QMenu menu;
    rig.row.fillOptionsMenu(menu);
    EXPECT_EQ(titles(menu)[1], "Built-in Microphone (none) ✓ (disabled)");
}

} // namespace
} // namespace tw::test
