/*
 * Tests the guide's headphones step, each time built fresh through a GuideStepRig that supplies
 * Bluetooth access, the agent's published paired list and phases, saved settings, a clock and a
 * record of commands sent. A test changes the rig's state or presses, flips and types on the step,
 * then checks the rows in the box, the action titles and styles, the commands sent and where the
 * keyboard lands. The boxOf helper reduces the step's widget tree to a list of row titles, and
 * paired builds one entry of the agent's list.
 */
#include "GuideStepRig.h"
#include "SettingsApp/GuideHeadphonesStep.h"
#include "Verdel/KitWrappedText.h"
#include "Verdel/VDRow.h"
#include "Verdel/VDRule.h"
#include "Verdel/VDSwitch.h"
#include "tests/ui/Verdel/KitRig.h"

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <gtest/gtest.h>

namespace tw::test {
namespace {

using Step = GuideHeadphonesStep;

// Every test builds the step through the same makeHeadphonesStep factory, so the rig's state must
// be set before this call for the step to read it at construction.
Step& build(GuideStepRig& rig) {
    return rig.build<Step>(makeHeadphonesStep);
}

// What the box holds, row by row: a row's title, "rule" for a rule, "scroll" for the scroll view.
QStringList boxOf(const Step& step) {
    QStringList out;
    // The walk stops at a rule, a row or a scroll area and searches any other widget through its
    // direct children in order. Rows inside a scroll area therefore report only "scroll". Two
    // paired devices give {"Pebble Buds", "rule", "Arc Over-Ear"}.
    std::function<void(QWidget*)> walk = [&](QWidget* widget) {
        if (qobject_cast<VDRule*>(widget))
            out << "rule";
        else if (auto* row = qobject_cast<VDRow*>(widget))
            out << row->title();
        else if (qobject_cast<QScrollArea*>(widget))
            out << "scroll";
        else
            for (QWidget* child : widget->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
                walk(child);
    };
    for (QWidget* row : step.rows())
        walk(row);
    return out;
}

// Yields null both when there are no rows and when the first row is not a VDRow, as when paired
// devices stand in a list widget of their own.
VDRow* firstRow(const Step& step) {
    return step.rows().isEmpty() ? nullptr : qobject_cast<VDRow*>(step.rows().front());
}

// One entry of the "agent.paired" array in the shape the step reads: address, name and a connected
// flag that is false unless given.
PlistDictionary paired(const std::string& address, const std::string& name, bool connected = false) {
    return {{"address", address}, {"name", name}, {"connected", connected}};
}

// Without "allowed" access the paired list is hidden even though pairedDefault publishes one. Only
// the Bluetooth row shows, and its button asks the agent for the permission whatever its title.
TEST(GuideHeadphonesStep, WithoutThePermissionOnlyItsRowShowsAndBothTitlesAskTheAgent) {
    const QString askDetail =
        "Used to connect your headphones and read their battery. Nothing leaves your Mac.";
    struct Case {
        const char* access;
        bool saved;
        QString detail;
        QString button;
        QStringList actions;
    };
    const Case cases[] = {
        {"undetermined", false, askDetail, "Allow", {"Skip for now", "Back"}},
        {"restricted", false, askDetail, "Allow", {"Skip for now", "Back"}},
        {"denied",
         false,
         "Turned off for Tonwell. Switch it on in Privacy & Security, then come back.",
         "Open Settings",
         {"Skip for now", "Back"}},
        // A saved device moves the guide on with "Continue", but there is nothing to connect yet.
        {"denied",
         true,
         "Turned off for Tonwell. Switch it on in Privacy & Security, then come back.",
         "Open Settings",
         {"Continue", "Back"}},
    };
    // Each case gets its own rig, so a device saved in one case cannot carry into the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.access);
        GuideStepRig rig;
        rig.access(c.access);
        rig.pairedDefault();
        if (c.saved)
            rig.settings.addDevice(kBuds, "Pebble Buds");
        Step& step = build(rig);
        EXPECT_EQ(boxOf(step), QStringList{"Bluetooth"});
        VDRow* row = firstRow(step);
        ASSERT_TRUE(row);
        EXPECT_EQ(row->glyph(), GlyphName::head);
        EXPECT_EQ(row->detail().value_or(QString()), c.detail);
        auto* button = qobject_cast<VDButton*>(row->trailing());
        ASSERT_TRUE(button);
        EXPECT_EQ(button->text(), c.button);
        EXPECT_EQ(button->buttonStyle().size(), VDButtonStyle::Size::xs);
        EXPECT_EQ(actionTitles(step), c.actions);
        // Even with a saved device there is no connect button while access is missing.
        EXPECT_FALSE(step.connectButton());
        press(button);
        // "Allow" and "Open Settings" send the same single requestBluetooth command, with no
        // arguments.
        EXPECT_EQ(rig.commands(), (std::vector<SettingsAppRig::Command>{{"requestBluetooth", {}}}));
    }
}

TEST(GuideHeadphonesStep, TheListFillsItselfAsTheAgentRepublishesIt) {
    GuideStepRig rig;
    rig.access("allowed");
    Step& step = build(rig);
    EXPECT_EQ(boxOf(step), QStringList{"No headphones paired yet"});
    EXPECT_EQ(firstRow(step)->detail().value_or(QString()),
              "Pair them in Bluetooth Settings. This list updates on its own.");
    // With nothing paired, the row's button opens the Bluetooth Settings URL through the workspace
    // and sends the agent nothing.
    press(qobject_cast<VDButton*>(firstRow(step)->trailing()));
    EXPECT_EQ(rig.world.workspace.openedURLs(),
              std::vector<std::string>{"x-apple.systempreferences:com.apple.BluetoothSettings"});
    EXPECT_TRUE(rig.commands().empty());

    // The agent's republishing changes nothing it announces: the link's own re-read finds the list.
    rig.pairedDefault();
    // Advancing by interval plus tolerance lets the link's periodic re-read run, which is the only
    // way the step learns of the list published just above.
    rig.clock.advance(AgentLink::interval + AgentLink::tolerance);
    EXPECT_EQ(boxOf(step), (QStringList{"Pebble Buds", "rule", "Arc Over-Ear"}));
    EXPECT_EQ(step.deviceSwitch(kBuds)->label(), "Use Pebble Buds with Tonwell");
    EXPECT_EQ(firstRow(step), nullptr); // the rows stand in a list of their own
    // Paired rows are found by object name, "paired-" followed by the device's address.
    auto* row = step.findChild<VDRow*>(QString::fromStdString("paired-" + kArc));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->glyph(), GlyphName::head);
    EXPECT_EQ(row->detail().value_or(QString()), "Not connected");
    EXPECT_EQ(step.findChild<VDRow*>(QString::fromStdString("paired-" + kBuds))->glyph(), GlyphName::buds);

    // The row tells the agent's paired list, not the phases.
    rig.phases({{kArc, "connecting"}});
    // The phase says "connecting", but the list marks Arc as connected. "Connected" shows because
    // the row reads the list's flag.
    rig.publish("agent.paired", PlistArray{paired(kBuds, "Pebble Buds"), paired(kArc, "Arc Over-Ear", true)});
    // The row pointer taken before the publish is read again, so this expects the same VDRow to be
    // updated in place.
    EXPECT_EQ(row->detail().value_or(QString()), "Connected");
}

TEST(GuideHeadphonesStep, FromFourDevicesTheListScrollsInsideTheBox) {
    const std::string addresses[] = {"00-00-00-00-00-01", "00-00-00-00-00-02", "00-00-00-00-00-03",
                                     "00-00-00-00-00-04"};
    // The counts 3 and 4 are meant to fall either side of Step::scrollingFrom.
    for (std::size_t count : {3u, 4u}) {
        SCOPED_TRACE(count);
        GuideStepRig rig;
        rig.access("allowed");
        PlistArray list;
        for (std::size_t i = 0; i < count; ++i)
            list.emplace_back(paired(addresses[i], "Speaker " + std::to_string(i + 1)));
        // The list goes into the store before the step is built, so it is read at construction
        // rather than on a publish.
        rig.store.set("agent.paired", PlistValue(list));
        Step& step = build(rig);
        QStringList expected;
        for (std::size_t i = 0; i < count; ++i)
            expected << (i ? QStringList{"rule"} : QStringList{}) << QString("Speaker %1").arg(i + 1);
        if (count < Step::scrollingFrom) {
            EXPECT_EQ(boxOf(step), expected);
            EXPECT_FALSE(step.scrollView());
            continue;
        }
        EXPECT_EQ(boxOf(step), QStringList{"scroll"});
        auto* scroll = qobject_cast<QScrollArea*>(step.scrollView());
        ASSERT_TRUE(scroll);
        EXPECT_EQ(scroll->height(), 151);
        EXPECT_EQ(scroll->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        EXPECT_TRUE(scroll->verticalScrollBar()->isVisible());
        // Four 40-point rows and their rules do not fit in 151: the last one is reached by scrolling.
        EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0);
        // The content is as wide as the viewport, so the always-on vertical bar never forces
        // sideways scrolling.
        EXPECT_EQ(scroll->widget()->width(), scroll->viewport()->width());
        // The box's surface shows through the list in either appearance.
        Appearance::set(&step, AppearanceName::dark);
        // Lets the dark appearance take effect before the render samples a point 20 pixels into
        // the viewport at its middle.
        QCoreApplication::processEvents();
        const QImage image = kitrig::render(step, 1);
        const QPoint middle = scroll->mapTo(&step, QPoint(scroll->viewport()->width() / 2, 20));
        EXPECT_EQ(kitrig::at(image, middle).name(), VD::surface.resolve(AppearanceName::dark).name());
        // Everything fits in the guide window.
        EXPECT_LE(step.actions()->mapTo(&step, QPoint(0, step.actions()->height())).y(),
                  GuideStepRig::height);
    }
}

TEST(GuideHeadphonesStep, SwitchesSaveAndForgetAndTheActionsFollow) {
    GuideStepRig rig;
    rig.defaultScenario();
    Step& step = build(rig);
    EXPECT_EQ(actionTitles(step), (QStringList{"Skip for now", "Back"}));
    EXPECT_EQ(step.forwardButton()->buttonStyle().variant(), VDButtonStyle::Variant::secondary);
    EXPECT_FALSE(step.forwardButton()->buttonStyle().arrow());

    // Switching Arc on saves its address and name, sends one "reload" and moves the link to
    // generation 1. The forward action then turns into a primary "Continue" with an arrow, and
    // "Connect" appears.
    flip(step.deviceSwitch(kArc));
    EXPECT_EQ(rig.settings.devices().size(), 1u);
    EXPECT_EQ(rig.settings.devices()[0].address, kArc);
    EXPECT_EQ(rig.settings.devices()[0].name, "Arc Over-Ear");
    EXPECT_EQ(rig.commandWords(), std::vector<std::string>{"reload"});
    EXPECT_EQ(rig.link.generation(), 1);
    EXPECT_TRUE(step.deviceSwitch(kArc)->isOn());
    EXPECT_FALSE(step.deviceSwitch(kBuds)->isOn());
    EXPECT_EQ(actionTitles(step), (QStringList{"Continue", "Connect", "Back"}));
    EXPECT_EQ(step.forwardButton()->buttonStyle().variant(), VDButtonStyle::Variant::primary);
    EXPECT_TRUE(step.forwardButton()->buttonStyle().arrow());

    // The connect button always takes the first saved device, whichever was switched on first.
    flip(step.deviceSwitch(kBuds));
    // Both devices are saved now, Arc first. Connect toggles Arc even though Buds was the last one
    // switched on.
    rig.clearCommands();
    press(step.connectButton());
    EXPECT_EQ(rig.commands(), (std::vector<SettingsAppRig::Command>{{"toggle", {{"address", kArc}}}}));

    flip(step.deviceSwitch(kArc));
    EXPECT_EQ(rig.settings.devices().size(), 1u);
    EXPECT_FALSE(step.deviceSwitch(kArc)->isOn());
    // Once the second device is switched off nothing is saved, and the actions fall back to "Skip
    // for now" and "Back".
    flip(step.deviceSwitch(kBuds));
    EXPECT_TRUE(rig.settings.devices().empty());
    EXPECT_EQ(actionTitles(step), (QStringList{"Skip for now", "Back"}));

    // The forward button serves as both "Continue" and "Skip for now". Each press counts one next,
    // and Back counts one back.
    press(step.forwardButton());
    EXPECT_EQ(rig.nexts, 1);
    press(qobject_cast<QAbstractButton*>(step.backButton()));
    EXPECT_EQ(rig.backs, 1);
}

TEST(GuideHeadphonesStep, ADeviceSavedInAnotherFormStillMatchesAndIsConnectedAsSaved) {
    GuideStepRig rig;
    rig.defaultScenario();
    // The stored address is written in another form than kBuds, as the test's name says, yet the
    // kBuds switch is on and toggle carries the address exactly as stored.
    rig.storeDevices(R"([{"address":"4C:87:5D:1A:22:E0","name":"Pebble Buds","icon":"earbuds"}])");
    Step& step = build(rig);
    EXPECT_TRUE(step.deviceSwitch(kBuds)->isOn());
    press(step.connectButton());
    EXPECT_EQ(rig.commands(),
              (std::vector<SettingsAppRig::Command>{{"toggle", {{"address", "4C:87:5D:1A:22:E0"}}}}));
}

TEST(GuideHeadphonesStep, TheConnectButtonFollowsTheFirstSavedDevicesPhase) {
    struct Case {
        const char* phase;
        QString title;
        bool enabled;
    };
    // A null phase means Buds has no entry. "disconnecting" also reads "Connecting…" and is
    // disabled, and a "failed:" phase with any message goes back to an enabled "Connect".
    const Case cases[] = {
        {nullptr, "Connect", true},           {"disconnected", "Connect", true},
        {"connecting", "Connecting…", false}, {"disconnecting", "Connecting…", false},
        {"connected", "Disconnect", true},    {"failed:The headphones did not answer.", "Connect", true},
    };
    GuideStepRig rig;
    rig.defaultScenario();
    rig.settings.addDevice(kBuds, "Pebble Buds");
    rig.settings.addDevice(kArc, "Arc Over-Ear");
    Step& step = build(rig);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.phase ? c.phase : "none");
        // Arc is "connected" every time, so the title can only follow Buds, the first saved
        // device.
        PlistDictionary phases{{kArc, "connected"}};
        if (c.phase)
            phases[kBuds] = std::string(c.phase);
        rig.phases(phases);
        // A bare publish makes the step re-read the phases just set.
        rig.publish();
        ASSERT_TRUE(step.connectButton());
        EXPECT_EQ(step.connectButton()->text(), c.title);
        EXPECT_EQ(step.connectButton()->isEnabled(), c.enabled);
        EXPECT_EQ(spoken(step.connectButton()).state.disabled, !c.enabled);
    }
    rig.clearCommands();
    // The last case leaves the button enabled as "Connect", so the press must send a toggle.
    press(step.connectButton());
    EXPECT_EQ(rig.commandWords(), std::vector<std::string>{"toggle"});
}

TEST(GuideHeadphonesStep, TheKeyboardSavesADeviceAndKeepsItsPlace) {
    GuideStepRig rig;
    rig.defaultScenario();
    Step& step = build(rig);
    // The window has to be active before focus and key clicks reach its widgets.
    QApplication::setActiveWindow(&step);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&step));
    step.deviceSwitch(kBuds)->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_EQ(rig.settings.devices().size(), 1u);
    // The rows stay; only the actions changed.
    EXPECT_EQ(QApplication::focusWidget(), step.deviceSwitch(kBuds));
    EXPECT_EQ(step.forwardButton()->text(), "Continue");

    // "Continue" gives way to "Skip for now" and hands it the keyboard, here while a screen reader
    // switches the device off.
    step.forwardButton()->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), step.forwardButton());
    // Uses the accessibility toggle action, the path a screen reader takes, while focus is on
    // "Continue". The button is retitled "Skip for now" and keeps focus, so Space then counts a
    // next.
    QAccessible::queryAccessibleInterface(step.deviceSwitch(kBuds))
        ->actionInterface()
        ->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_TRUE(rig.settings.devices().empty());
    EXPECT_EQ(step.forwardButton()->text(), "Skip for now");
    EXPECT_EQ(QApplication::focusWidget(), step.forwardButton());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_EQ(rig.nexts, 1);
}

// "Connect" goes when its device is no longer saved: the keyboard goes to the action beside it, not to
// whatever Qt finds next on the screen.
TEST(GuideHeadphonesStep, AnActionThatGoesHandsTheKeyboardToItsNeighbour) {
    GuideStepRig rig;
    rig.defaultScenario();
    rig.settings.addDevice(kBuds, "Pebble Buds");
    Step& step = build(rig);
    QApplication::setActiveWindow(&step);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&step));
    ASSERT_TRUE(step.connectButton());
    // The click gives Connect the focus. Removing the device and publishing drops the button, and
    // focus must go to the forward button beside it.
    QTest::mouseClick(step.connectButton(), Qt::LeftButton);
    ASSERT_EQ(QApplication::focusWidget(), step.connectButton());
    rig.settings.removeDevice(kBuds);
    rig.publish();
    ASSERT_FALSE(step.connectButton());
    EXPECT_EQ(QApplication::focusWidget(), step.forwardButton());
    EXPECT_EQ(step.forwardButton()->text(), "Skip for now");
}

TEST(GuideHeadphonesStep, ScreenReaderMeetsEveryControl) {
    GuideStepRig rig;
    rig.defaultScenario();
    rig.settings.addDevice(kArc, "Arc Over-Ear");
    rig.phases({{kArc, "connecting"}});
    Step& step = build(rig);
    // The final two flags line up with the saved Arc switch and the disabled "Connecting…" button,
    // whose phase was set before the build.
    expectControls(&step, {
                              {QAccessible::CheckBox, "Use Pebble Buds with Tonwell", false, false},
                              {QAccessible::CheckBox, "Use Arc Over-Ear with Tonwell", true, false},
                              {QAccessible::Button, "Continue", false, false},
                              {QAccessible::Button, "Connecting…", false, true},
                              {QAccessible::Button, "Back", false, false},
                          });
}

} // namespace
} // namespace tw::test
