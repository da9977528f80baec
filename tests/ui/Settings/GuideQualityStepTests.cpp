/*
 * Tests the quality step. The quality row's detail line is built from the microphones, the default
 * output's transport and rate, the call state and the locale. The "Keep music quality" toggle
 * writes pinInput and disables the call-mode block without hiding it. Each call-mode segment
 * stores its own callMode value. Each test prepares the simulated audio world and the store before
 * build, and drives changes either through the link's re-read, a generation bump, or a
 * LocaleChange event.
 */
#include "GuideStepRig.h"
#include "SettingsApp/GuideQualityStep.h"
#include "Verdel/KitWrappedText.h"
#include "Verdel/VDRow.h"
#include "Verdel/VDSegmented.h"

#include <QLocale>
#include <gtest/gtest.h>

namespace tw::test {
namespace {

using Step = GuideQualityStep;

// The commands sent while building are cleared, so each test sees only the writes it causes.
Step& build(GuideStepRig& rig) {
    return rig.build<Step>(makeQualityStep);
}

TEST(GuideQualityStep, TheLiveLineTellsWhatTheHeadphonesPlayAtNow) {
    const QLocale english(QLocale::English, QLocale::UnitedStates), german(QLocale::German, QLocale::Germany);
    enum class Mic { none, builtIn, other };
    struct Case {
        Mic mic;
        std::optional<std::uint32_t> output;
        double rate;
        bool inCall;
        QLocale locale;
        QString line;
    };
    const QString noMic = "This Mac has no mic of its own. Connect one and pick it in Settings.";
    const QString notLive = "Connect your headphones to see it live.";
    // Having no mic wins over everything, and a USB output counts as not live. Otherwise the line
    // names the output and its rate: 48000 shows as 48, 44100 as 44.1 or 44,1 depending on the
    // locale. The rates 16000 and 24000 and a zero rate read as call quality, and an active call
    // adds "(in a call)".
    const Case cases[] = {
        // Without any microphone the first message stands, even while headphones play.
        {Mic::none, AudioTransport::bluetooth, 48000, false, english, noMic},
        {Mic::builtIn, std::nullopt, 0, false, english, notLive},
        {Mic::builtIn, AudioTransport::usb, 48000, false, english, notLive},
        {Mic::other, AudioTransport::bluetooth, 48000, false, english,
         "Now: Studio at 48 kHz, full quality."},
        {Mic::builtIn, AudioTransport::bluetooth, 44100, false, english,
         "Now: Studio at 44.1 kHz, full quality."},
        {Mic::builtIn, AudioTransport::bluetooth, 44100, false, german,
         "Now: Studio at 44,1 kHz, full quality."},
        {Mic::builtIn, AudioTransport::bluetooth, 16000, true, english,
         "Now: Studio at 16 kHz, call quality (in a call)."},
        {Mic::builtIn, AudioTransport::bluetooth, 24000, false, english,
         "Now: Studio at 24 kHz, call quality."},
        {Mic::builtIn, AudioTransport::bluetooth, 0, true, english,
         "Now: Studio at 0 kHz, call quality (in a call)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        // Switches the default locale for this case only, so the decimal separator follows
        // c.locale.
        DefaultLocale locale(c.locale);
        GuideStepRig rig;
        if (c.mic == Mic::builtIn)
            rig.world.audio.addDevice(
                audioDevice("mic", "MacBook Pro Microphone", AudioTransport::builtIn, true));
        if (c.mic == Mic::other)
            rig.world.audio.addDevice(audioDevice("usb-mic", "Desk Mic", AudioTransport::usb, true));
        // The output is added and then made the default; c.rate gives its sample rate, and the
        // case passes 0 when there is no output.
        if (c.output)
            rig.world.audio.setDefaultOutput(
                rig.world.audio.addDevice(audioDevice("out", "Studio", *c.output, false, c.rate)));
        // Stored before build because the line reads the call state when the step is made.
        rig.store.set("agent.inCall", c.inCall);
        Step& step = build(rig);
        EXPECT_EQ(step.qualityRow()->detail().value_or(QString()), c.line);
    }
}

TEST(GuideQualityStep, TheLineFollowsTheAudioAndTheLocaleWhileShown) {
    DefaultLocale locale(QLocale(QLocale::English, QLocale::UnitedStates));
    GuideStepRig rig;
    rig.world.audio.addDevice(audioDevice("mic", "MacBook Pro Microphone", AudioTransport::builtIn, true));
    Step& step = build(rig);
    EXPECT_EQ(step.qualityRow()->detail().value_or(QString()), "Connect your headphones to see it live.");
    // The headphones connect: the link's re-read a second later finds them.
    rig.world.audio.setDefaultOutput(rig.world.audio.addDevice(
        audioDevice("buds", "Pebble Buds", AudioTransport::bluetooth, false, 44100)));
    // Advancing one interval plus the tolerance guarantees the link's periodic re-read has run
    // once.
    rig.clock.advance(AgentLink::interval + AgentLink::tolerance);
    EXPECT_EQ(step.qualityRow()->detail().value_or(QString()), "Now: Pebble Buds at 44.1 kHz, full quality.");
    // Changing the default alone updates nothing; it is the LocaleChange sent to the step that
    // makes it reformat 44.1 as 44,1.
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    QEvent change(QEvent::LocaleChange);
    QCoreApplication::sendEvent(&step, &change);
    EXPECT_EQ(step.qualityRow()->detail().value_or(QString()), "Now: Pebble Buds at 44,1 kHz, full quality.");
}

TEST(GuideQualityStep, TheSwitchDisablesTheCallModeWithoutHidingIt) {
    GuideStepRig rig;
    // The stored mode selects segment 1, which the disabled control must keep showing.
    rig.store.set("callMode", "alwaysHeadphoneMic");
    Step& step = build(rig);
    // Never stored: on, and the block enabled.
    EXPECT_TRUE(step.qualityRow()->toggle()->isOn());
    EXPECT_TRUE(step.callModeBlock()->isEnabled());
    EXPECT_EQ(step.qualityRow()->glyph(), GlyphName::note);

    // Turning the toggle off writes pinInput false, sends one reload and adds one generation.
    flip(step.qualityRow()->toggle());
    EXPECT_EQ(rig.store.object("pinInput"), PlistValue(false));
    EXPECT_EQ(rig.commandWords(), std::vector<std::string>{"reload"});
    EXPECT_EQ(rig.link.generation(), 1);
    EXPECT_FALSE(step.callModeBlock()->isEnabled());
    // The block is disabled, but the control stays visible and keeps its choice.
    EXPECT_TRUE(step.callModeControl()->isVisible());
    EXPECT_TRUE(step.callModeControl()->isChosen(1));
    // A disabled control ignores the click and tells the screen reader so.
    QTest::mouseClick(step.callModeControl(), Qt::LeftButton, {},
                      step.callModeControl()->segmentRect(2).center().toPoint());
    // The click on segment 2 ("Never") left callMode unchanged.
    EXPECT_EQ(rig.store.string("callMode"), "alwaysHeadphoneMic");
    EXPECT_TRUE(spoken(step.callModeControl()).state.disabled);

    // Another program (or the settings window) switches it on again: the guide follows.
    rig.store.set("pinInput", true);
    // The generation bump, with no command sent, is what makes the step re-read pinInput.
    rig.link.bumpGeneration();
    EXPECT_TRUE(step.qualityRow()->toggle()->isOn());
    EXPECT_TRUE(step.callModeBlock()->isEnabled());
}

TEST(GuideQualityStep, EachCallModeSegmentStoresItsValue) {
    // The cases run in the order 2, 1, 0, so every click changes the choice: the control starts on
    // 0, and the final 0 follows 1.
    const std::pair<int, const char*> cases[] = {{2, "alwaysPinned"}, {1, "alwaysHeadphoneMic"}, {0, "auto"}};
    GuideStepRig rig;
    Step& step = build(rig);
    VDSegmented* control = step.callModeControl();
    EXPECT_EQ(control->label(), "During calls");
    ASSERT_EQ(control->count(), 3);
    EXPECT_EQ((QStringList{control->title(0), control->title(1), control->title(2)}),
              (QStringList{"Auto", "Headphone mic", "Never"}));
    EXPECT_TRUE(control->isChosen(0));
    for (const auto& [segment, stored] : cases) {
        SCOPED_TRACE(stored);
        rig.clearCommands();
        QTest::mouseClick(control, Qt::LeftButton, {}, control->segmentRect(segment).center().toPoint());
        EXPECT_EQ(rig.store.string("callMode"), stored);
        EXPECT_EQ(rig.commandWords(), std::vector<std::string>{"reload"});
        EXPECT_TRUE(control->isChosen(segment));
    }
    // Three clicks, three writes, three generations.
    EXPECT_EQ(rig.link.generation(), 3);
}

TEST(GuideQualityStep, KeyboardAndScreenReaderReachEveryControl) {
    GuideStepRig rig;
    Step& step = build(rig);
    expectControls(&step, {
                              {QAccessible::CheckBox, "Keep music quality", true, false},
                              {QAccessible::RadioButton, "Auto", true, false},
                              {QAccessible::RadioButton, "Headphone mic", false, false},
                              {QAccessible::RadioButton, "Never", false, false},
                              {QAccessible::Button, "Continue", false, false},
                              {QAccessible::Button, "Back", false, false},
                          });
    EXPECT_EQ(spoken(step.callModeControl()).name, "During calls");
    // Arrow keys move the call mode; the continue button moves on.
    QTest::keyClick(step.callModeControl(), Qt::Key_Right);
    EXPECT_EQ(rig.store.string("callMode"), "alwaysHeadphoneMic");
    QTest::keyClick(step.continueButton(), Qt::Key_Space);
    EXPECT_EQ(rig.nexts, 1);
    EXPECT_EQ(step.continueButton()->buttonStyle().variant(), VDButtonStyle::Variant::primary);
    EXPECT_TRUE(step.continueButton()->buttonStyle().arrow());
}

} // namespace
} // namespace tw::test
