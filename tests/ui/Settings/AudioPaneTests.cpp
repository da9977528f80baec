/*
 * Tests AudioPane, the page that keeps music quality. The Keep music switch enables or disables
 * the microphone and call-policy lists. The tests check which microphones are listed and chosen,
 * what each press stores, and the single reload command each write sends. They also cover the live
 * line describing the default output in the user's locale, where the keyboard goes when a list is
 * rebuilt or disabled, and what a screen reader meets. The microphone list changes only when the
 * link re-reads, so tests advance the clock by one interval plus tolerance after changing devices.
 */
#include "PaneRig.h"
#include "SettingsApp/AudioPane.h"
#include "Verdel/FocusRing.h"
#include "Verdel/VDChoiceRows.h"
#include "Verdel/VDGroup.h"
#include "Verdel/VDRow.h"
#include "Verdel/VDRowButtonStyle.h"

#include <QApplication>
#include <QLocale>
#include <gtest/gtest.h>

namespace tw::test {
namespace {

using Rig = PaneRig<AudioPane>;

// A simulated device with one input stream, so the link lists it among the inputs.
sim::SimAudioDevice microphone(std::string uid, std::string name, std::uint32_t transport) {
    sim::SimAudioDevice device;
    device.uid = std::move(uid);
    device.name = std::move(name);
    device.transport = transport;
    device.inputStreams = 1;
    return device;
}

// Row titles as a screen reader reads them, so the tests check the accessible name and not only
// the drawn text.
QStringList titles(VDChoiceRows* rows) {
    QStringList out;
    for (int i = 0; i < rows->count(); ++i)
        out << spoken(rows->row(i)).name;
    return out;
}

// Gives -1 when no row is selected; a second selected row turns the result to -2. For example,
// rows 0 and 2 selected take the index from -1 to 0 and then to -2.
int chosen(VDChoiceRows* rows) {
    int index = -1;
    for (int i = 0; i < rows->count(); ++i)
        if (spoken(rows->row(i)).state.selected)
            index = index < 0 ? i : -2;
    return index;
}

// Turning the switch off stores pinInput false and sends one reload. It disables both groups but
// not the switch itself, so it can be turned back on.
TEST(AudioPane, KeepMusicSwitchEnablesBothChoicesButNeverItself) {
    Rig rig;
    AudioPane& pane = *rig.pane;
    EXPECT_TRUE(pane.pinRow()->toggle()->isOn());
    EXPECT_TRUE(pane.microphoneGroup()->isEnabled());
    EXPECT_TRUE(pane.callGroup()->isEnabled());

    flip(pane.pinRow()->toggle());
    EXPECT_EQ(rig.store.object("pinInput"), PlistValue(false));
    EXPECT_EQ(rig.commandWords(), std::vector<std::string>{"reload"});
    EXPECT_FALSE(pane.microphoneGroup()->isEnabled());
    EXPECT_FALSE(pane.callGroup()->isEnabled());
    EXPECT_TRUE(pane.pinRow()->toggle()->isEnabled());
    // Disabled rows ignore clicks and tell the screen reader so.
    press(pane.callRows()->row(1));
    EXPECT_FALSE(rig.store.object("callMode"));
    EXPECT_TRUE(spoken(pane.microphoneRows()->row(0)).state.disabled);
    EXPECT_TRUE(spoken(pane.callRows()->row(2)).state.disabled);

    flip(pane.pinRow()->toggle());
    EXPECT_TRUE(pane.microphoneGroup()->isEnabled());
    EXPECT_TRUE(pane.callGroup()->isEnabled());
}

// A microphone row that had the keyboard and goes with its list, or is disabled with its box, hands the
// keyboard to the nearest control of the page, never to the sidebar or its search field.
TEST(AudioPane, ARebuiltOrDisabledListHandsTheKeyboardToTheNearestControlOfThePage) {
    // Each case changes the Mac or the settings, then returns the widget that must hold the
    // keyboard afterwards.
    struct Case {
        const char* name;
        // Acts on the Mac or the settings; what should have the keyboard then.
        std::function<QWidget*(SettingsAppRig&, AudioPane&, AudioObjectID)> act;
    };
    const Case cases[] = {
        {"the microphone that has it unplugged: the row before it in the new list",
         [](SettingsAppRig& rig, AudioPane& pane, AudioObjectID deskMic) -> QWidget* {
             // Removes the row that has the keyboard; after the link re-reads, the list is rebuilt
             // without it.
             rig.world.audio.removeDevice(deskMic);
             rig.clock.advance(AgentLink::interval + AgentLink::tolerance);
             EXPECT_EQ(titles(pane.microphoneRows()), QStringList{"Built-in Microphone"});
             return pane.microphoneRows()->row(0);
         }},
        {"Keep music switched off elsewhere: the switch above the disabled lists",
         [](SettingsAppRig& rig, AudioPane& pane, AudioObjectID) -> QWidget* {
             // Changes pinInput behind the pane's switch, then bumps the link's generation as a
             // write does, so the pane updates its groups.
             rig.settings.setPinInput(false);
             rig.link.bumpGeneration();
             EXPECT_FALSE(pane.microphoneGroup()->isEnabled());
             return pane.pinRow()->toggle();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SettingsAppRig rig;
        const AudioObjectID deskMic =
            rig.world.audio.addDevice(microphone("usb-mic", "Desk Mic", AudioTransport::usb));
        rig.link.reload();
        SettingsWindowAt window(rig.link, "audio");
        AudioPane& pane = window.pane<AudioPane>();
        ASSERT_EQ(titles(pane.microphoneRows()), (QStringList{"Built-in Microphone", "Desk Mic"}));
        // Tab focus, then Down, puts the keyboard on Desk Mic, the row the first case unplugs.
        pane.microphoneRows()->row(0)->setFocus(Qt::TabFocusReason);
        QTest::keyClick(pane.microphoneRows()->row(0), Qt::Key_Down);
        ASSERT_EQ(QApplication::focusWidget(), pane.microphoneRows()->row(1));
        QWidget* heir = c.act(rig, pane, deskMic);
        EXPECT_EQ(QApplication::focusWidget(), heir) << window.outside();
        // A new list shows on the next turn of the event loop.
        QCoreApplication::processEvents();
        // The ring shows on the heir because the keyboard, not the mouse, moved focus last.
        EXPECT_TRUE(FocusRing::of(heir) && FocusRing::of(heir)->isShown()) << "the keyboard was used last";
    }
}

// The built-in microphone is stored as the absence of preferredInputUID, and a USB microphone as
// its UID. The Bluetooth input is not listed as a choice.
TEST(AudioPane, MicrophoneChoiceStoresNoneForTheBuiltInAndTheUIDOtherwise) {
    Rig rig;
    rig.world.audio.addDevice(
        microphone("BuiltInMicrophoneDevice", "MacBook Pro Microphone", AudioTransport::builtIn));
    rig.world.audio.addDevice(microphone("usb-mic", "Desk Mic", AudioTransport::usb));
    rig.world.audio.addDevice(microphone("4c-87:input", "Pebble Buds", AudioTransport::bluetooth));
    rig.clock.advance(AgentLink::interval + AgentLink::tolerance);
    VDChoiceRows* rows = rig.pane->microphoneRows();
    EXPECT_EQ(titles(rows), (QStringList{"MacBook Pro Microphone", "Desk Mic"}));
    EXPECT_EQ(chosen(rows), 0);

    press(rows->row(1));
    EXPECT_EQ(rig.store.object("preferredInputUID"), PlistValue("usb-mic"));
    EXPECT_EQ(rig.commandWords(), std::vector<std::string>{"reload"});
    EXPECT_EQ(chosen(rows), 1);

    press(rows->row(0));
    EXPECT_FALSE(rig.store.object("preferredInputUID"));
    EXPECT_EQ(chosen(rows), 0);
}

// A stored UID whose device is absent leaves every row unchosen, the built-in row included; the
// row is chosen again once the device returns.
TEST(AudioPane, PreferredMicrophoneGoneLeavesNoRowChosenUntilItReturns) {
    Rig rig;
    rig.store.set("preferredInputUID", "usb-mic");
    rig.build();
    // No microphone known at all: the built-in one's row stands alone, under its generic name.
    VDChoiceRows* rows = rig.pane->microphoneRows();
    EXPECT_EQ(titles(rows), QStringList{"Built-in Microphone"});
    EXPECT_EQ(chosen(rows), -1);

    const auto id = rig.world.audio.addDevice(microphone("usb-mic", "Desk Mic", AudioTransport::usb));
    rig.clock.advance(AgentLink::interval + AgentLink::tolerance);
    // Fetched again after each re-read, because the list is rebuilt.
    rows = rig.pane->microphoneRows();
    EXPECT_EQ(titles(rows), (QStringList{"Built-in Microphone", "Desk Mic"}));
    EXPECT_EQ(chosen(rows), 1);

    rig.world.audio.removeDevice(id);
    rig.clock.advance(AgentLink::interval + AgentLink::tolerance);
    rows = rig.pane->microphoneRows();
    EXPECT_EQ(titles(rows), QStringList{"Built-in Microphone"});
    EXPECT_EQ(chosen(rows), -1);
    // The stored choice stays until the user makes another.
    EXPECT_EQ(rig.store.object("preferredInputUID"), PlistValue("usb-mic"));
}

// All three call rows stay enabled, and with nothing stored the first row, "auto", is chosen.
TEST(AudioPane, CallPolicyRowsInOrderAllAvailableAndWrittenThroughTheModel) {
    Rig rig;
    VDChoiceRows* rows = rig.pane->callRows();
    EXPECT_EQ(titles(rows),
              (QStringList{"Use the headphone mic in calls, Zoom, Teams, Slack and other call apps",
                           "Always use the headphone mic", "Never use the headphone mic"}));
    for (int i = 0; i < rows->count(); ++i)
        EXPECT_TRUE(rows->row(i)->isEnabled());
    EXPECT_EQ(chosen(rows), 0);

    const char* stored[] = {"auto", "alwaysHeadphoneMic", "alwaysPinned"};
    // Pressed from the last row back to the first, so every press changes the stored value;
    // starting at row 0 would press the row already chosen.
    for (int i : {2, 1, 0}) {
        rig.clearCommands();
        press(rows->row(i));
        EXPECT_EQ(rig.store.object("callMode"), PlistValue(stored[i]));
        EXPECT_EQ(rig.commandWords(), std::vector<std::string>{"reload"});
        EXPECT_EQ(chosen(rows), i);
    }
}

// One press emits changed twice, both times after "reload" went out and at generation 1. The
// re-read inside the write also picks up the inCall value stored beforehand.
TEST(AudioPane, WriteSendsReloadThenCountsThenReReads) {
    Rig rig;
    std::vector<std::string> seen;
    QObject::connect(&rig.link, &AgentLink::changed, [&] {
        seen.push_back(std::to_string(rig.commandWords().size()) + " commands, generation " +
                       std::to_string(rig.link.generation()));
    });
    // A status the link has not read yet is read as part of the write.
    rig.store.set("agent.inCall", true);
    press(rig.pane->callRows()->row(2));
    EXPECT_EQ(seen, (std::vector<std::string>{"1 commands, generation 1", "1 commands, generation 1"}));
    EXPECT_TRUE(rig.link.inCall());
}

// Bluetooth and Bluetooth LE outputs at 44100 or 48000 read as full quality, and at 44000 or below
// as call quality. Being in a call adds "(in a call)", and a USB or built-in output reads as no
// headphones. The rate uses the locale's decimal separator: 44100 gives "44.1" in English and
// "44,1" in German.
TEST(AudioPane, LiveLineSaysWhatTheOutputPlaysAtInTheUsersNumbers) {
    struct Case {
        std::uint32_t transport;
        double rate;
        bool inCall;
        QLocale locale;
        QString line;
    };
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const QLocale german(QLocale::German, QLocale::Germany);
    const Case cases[] = {
        {AudioTransport::bluetooth, 48000, false, english, "Right now: Pebble Buds at 48 kHz, full quality."},
        {AudioTransport::bluetooth, 44100, false, english,
         "Right now: Pebble Buds at 44.1 kHz, full quality."},
        {AudioTransport::bluetoothLE, 44100, false, german,
         "Right now: Pebble Buds at 44,1 kHz, full quality."},
        {AudioTransport::bluetooth, 44000, false, english, "Right now: Pebble Buds at 44 kHz, call quality."},
        {AudioTransport::bluetooth, 16000, true, german,
         "Right now: Pebble Buds at 16 kHz, call quality (in a call)."},
        {AudioTransport::bluetooth, 24000, false, german, "Right now: Pebble Buds at 24 kHz, call quality."},
        {AudioTransport::usb, 48000, false, english, "Right now: no headphones playing."},
        {AudioTransport::builtIn, 8000, true, english, "Right now: no headphones playing."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        // The case's locale is set before the rig builds the pane.
        DefaultLocale locale(c.locale);
        Rig rig;
        sim::SimAudioDevice output;
        output.uid = "out";
        output.name = "Pebble Buds";
        output.transport = c.transport;
        output.outputStreams = 1;
        output.sampleRate = c.rate;
        rig.world.audio.setDefaultOutput(rig.world.audio.addDevice(output));
        // The line is checked with no clock advance, so publishing inCall alone must bring the
        // pane up to date.
        rig.publish("agent.inCall", c.inCall);
        EXPECT_EQ(rig.pane->note()->text(), c.line);
        EXPECT_EQ(spoken(rig.pane->note()).name, c.line);
    }
    // No default output at all.
    Rig rig;
    EXPECT_EQ(rig.pane->note()->text(), "Right now: no headphones playing.");
}

TEST(AudioPane, LiveLineFollowsALocaleChange) {
    DefaultLocale locale(QLocale(QLocale::English, QLocale::UnitedStates));
    Rig rig;
    sim::SimAudioDevice output;
    output.uid = "out";
    output.name = "Arc Over-Ear";
    output.transport = AudioTransport::bluetooth;
    output.outputStreams = 1;
    output.sampleRate = 44100;
    rig.world.audio.setDefaultOutput(rig.world.audio.addDevice(output));
    rig.clock.advance(AgentLink::interval + AgentLink::tolerance);
    EXPECT_EQ(rig.pane->note()->text(), "Right now: Arc Over-Ear at 44.1 kHz, full quality.");
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    QEvent change(QEvent::LocaleChange);
    // Sending LocaleChange makes the pane reformat the line under the new default locale.
    QCoreApplication::sendEvent(rig.pane.get(), &change);
    EXPECT_EQ(rig.pane->note()->text(), "Right now: Arc Over-Ear at 44,1 kHz, full quality.");
}

TEST(AudioPane, ScreenReaderMeetsEveryControlByRoleNameAndState) {
    Rig rig;
    // "alwaysPinned" is the third call row, "Never use the headphone mic", the only call row read
    // as chosen.
    rig.store.set("callMode", "alwaysPinned");
    rig.build();
    expectControls(rig.pane.get(),
                   {{QAccessible::CheckBox, "Keep music in full quality", true, false},
                    {QAccessible::Button, "Built-in Microphone", true, false},
                    {QAccessible::Button,
                     "Use the headphone mic in calls, Zoom, Teams, Slack and other call apps", false, false},
                    {QAccessible::Button, "Always use the headphone mic", false, false},
                    {QAccessible::Button, "Never use the headphone mic", true, false}});
}

} // namespace
} // namespace tw::test
