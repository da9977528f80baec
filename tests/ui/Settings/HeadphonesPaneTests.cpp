/*
 * Tests the Headphones settings pane against a HeadphonesRig that stands in for saved settings,
 * Bluetooth access, the agent's connection phases, battery readings and a clock. Each test builds
 * a pane, or a full settings window, drives it with clicks, keys or accessibility actions, and
 * calls rig.publish() so the pane re-reads whatever the rig was told. The checks cover the box
 * contents, the rows, the Add and Remove buttons, the options and their caption, the commands sent
 * to the agent, what is written to the store, and which control holds the keyboard. Many checks
 * keep row or recorder pointers across a publish, so they also require the pane to reuse those
 * widgets instead of rebuilding them.
 */
#include "HeadphonesRig.h"
#include "PaneRig.h"
#include "SettingsApp/DeviceOptions.h"
#include "SettingsApp/PaneScaffolding.h"
#include "SettingsApp/ShortcutRecorder.h"
#include "Verdel/AppKit/VDMenuItem.h"
#include "Verdel/FocusRing.h"
#include "Verdel/KitPainter.h"
#include "Verdel/KitText.h"
#include "Verdel/KitWrappedText.h"
#include "Verdel/VDButtonStyle.h"
#include "Verdel/VDDisc.h"
#include "Verdel/VDGroup.h"
#include "Verdel/VDLabel.h"
#include "Verdel/VDRow.h"
#include "Verdel/VDRule.h"
#include "tests/ui/ScreenReader.h"
#include "tests/ui/Verdel/KitRig.h"

#include <QAccessible>
#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QMenu>
#include <QTest>
#include <QVBoxLayout>
#include <functional>
#include <gtest/gtest.h>

namespace tw::test {
namespace {

using Command = SettingsAppRig::Command;

// UTF-8 no-break space: in the connected status it joins "L" to its number and the number to its
// percent sign.
const std::string nbsp = "\u00a0";

QString accessibleName(QWidget* widget) {
    QAccessibleInterface* access = QAccessible::queryAccessibleInterface(widget);
    return access ? access->text(QAccessible::Name) : QStringLiteral("<none>");
}

// What the box holds, top to bottom: "rule", "bar", a row's title or a device row's address.
QStringList boxContent(const HeadphonesPane& pane) {
    // HeadphoneRow is tested before VDRow so a device row reports its address. Any widget that is
    // neither a rule nor a row counts as the "bar".
    QStringList out;
    for (QWidget* w : pane.group()->content()) {
        if (qobject_cast<VDRule*>(w))
            out << "rule";
        else if (auto* row = qobject_cast<HeadphoneRow*>(w))
            out << QString::fromStdString(row->address());
        else if (auto* row = qobject_cast<VDRow*>(w))
            out << row->title();
        else
            out << "bar";
    }
    return out;
}

// Separators become "---". Other titles pass through plainMenuText so they can be compared with
// plain strings.
QStringList menuTitles(const QMenu& menu) {
    QStringList out;
    for (QAction* action : menu.actions())
        out << (action->isSeparator() ? QStringLiteral("---") : plainMenuText(action->text()));
    return out;
}

// The name shown as the options' caption, or none.
QString caption(const HeadphonesPane& pane) {
    // The pane shows the caption upper-cased, so callers compare it with names like "PEBBLE BUDS".
    return pane.optionsLabel() ? pane.optionsLabel()->label()->text() : QStringLiteral("<none>");
}

// Every access string in a case must give the same pane, and each one gets a fresh rig so no state
// carries over.
TEST(HeadphonesPane, TheFirstBlockFollowsTheBluetoothAccess) {
    const QString allowDetail =
        "Tonwell uses it to find and connect your headphones. Nothing leaves your Mac.";
    const QString deniedDetail = "Turned off for Tonwell. Switch it on under Privacy & Security › Bluetooth.";
    struct Case {
        // Accesses that show the same.
        std::vector<std::string> accesses;
        // Whether two devices are saved before the pane is built.
        bool saved;
        // Expected boxContent, top to bottom.
        QStringList box;
        QString detail;
        QString button;
        bool addEnabled;
        bool removeEnabled;
        // Expected accessible name of Remove: it names the current device, or a generic text when
        // there is none.
        QString removeName;
        QString caption;
    };
    // In the last case Remove is enabled and names the first saved device, because that device is
    // current without any pick.
    const Case cases[] = {
        {{"denied"},
         false,
         {"Bluetooth", "rule", "bar"},
         deniedDetail,
         "Open Settings",
         false,
         false,
         "Remove the selected device",
         ""},
        // Not determined, missing, or not the exact word: the permission is asked for.
        {{"undetermined", "", "Allowed"},
         false,
         {"Bluetooth", "rule", "bar"},
         allowDetail,
         "Allow",
         false,
         false,
         "Remove the selected device",
         ""},
        // Saved devices are not listed without the permission; the bar and the options stay.
        {{"denied"},
         true,
         {"Bluetooth", "rule", "bar"},
         deniedDetail,
         "Open Settings",
         false,
         true,
         "Remove Pebble Buds",
         "Pebble Buds"},
        {{"allowed"},
         false,
         {"No headphones yet", "rule", "bar"},
         "Add the ones you use. Each gets its own icon in the menu bar.",
         "",
         true,
         false,
         "Remove the selected device",
         ""},
        {{"allowed"},
         true,
         {QString::fromStdString(kBuds), "rule", QString::fromStdString(kArc), "rule", "bar"},
         "",
         "",
         true,
         true,
         "Remove Pebble Buds",
         "Pebble Buds"},
    };
    // Each case runs once for every access it lists, so "undetermined", "" and "Allowed" each run
    // as a separate pass.
    for (const Case& c : cases)
        for (const std::string& access : c.accesses) {
            // Failures are tagged with the access and the saved flag, for example "denied, saved".
            SCOPED_TRACE(access + (c.saved ? ", saved" : ""));
            HeadphonesRig rig;
            rig.access(access);
            if (c.saved) {
                // The order matters: the allowed case with saved devices expects the buds first, a
                // rule, then the arc, another rule, then the bar.
                rig.settings.addDevice(kBuds, "Pebble Buds");
                rig.settings.addDevice(kArc, "Arc Over-Ear");
            }
            HeadphonesPane& pane = rig.build();
            EXPECT_EQ(boxContent(pane), c.box);
            auto* first = qobject_cast<VDRow*>(pane.firstRow());
            // Cases with an empty detail skip the glyph and detail checks, since the first row may
            // not be the Bluetooth row then.
            if (!c.detail.isEmpty()) {
                ASSERT_TRUE(first);
                EXPECT_EQ(first->glyph(), GlyphName::head);
                ASSERT_TRUE(first->detail());
                EXPECT_EQ(first->detail().value_or(QString()), c.detail);
            }
            // The button is the first row's trailing VDButton if there is one. A case with an
            // empty button text expects none.
            auto* button = first ? qobject_cast<VDButton*>(first->trailing()) : nullptr;
            EXPECT_EQ(button ? button->text() : QString(), c.button);
            EXPECT_EQ(pane.addButton()->isEnabled(), c.addEnabled);
            EXPECT_EQ(pane.removeButton()->isEnabled(), c.removeEnabled);
            EXPECT_EQ(accessibleName(pane.removeButton()), c.removeName);
            EXPECT_EQ(caption(pane), c.caption.isEmpty() ? QStringLiteral("<none>") : c.caption.toUpper());
            // Options exist exactly when devices are saved, even with access denied and no device
            // rows listed.
            EXPECT_EQ(pane.options() != nullptr, c.saved);
            // "Allow" and "Open Settings" both send one requestBluetooth command with no
            // arguments. The rig is fresh, so nothing else is recorded.
            if (button) {
                QTest::mouseClick(button, Qt::LeftButton);
                EXPECT_EQ(rig.commands(), (std::vector<Command>{{"requestBluetooth", {}}}));
            }
        }
}

// With nothing saved, Remove starts disabled, and the accessible state has to report that as well.
TEST(HeadphonesPane, TheBarsButtons) {
    HeadphonesRig rig;
    HeadphonesPane& pane = rig.build();
    EXPECT_EQ(pane.addButton()->text(), "Add…");
    EXPECT_EQ(pane.addButton()->buttonStyle().variant(), VDButtonStyle::Variant::secondary);
    EXPECT_EQ(pane.removeButton()->text(), "Remove");
    EXPECT_EQ(pane.removeButton()->buttonStyle().variant(), VDButtonStyle::Variant::plain);
    for (VDButton* b : {pane.addButton(), pane.removeButton()}) {
        EXPECT_EQ(b->buttonStyle().size(), VDButtonStyle::Size::xs);
        EXPECT_FALSE(b->buttonStyle().arrow());
    }
    QAccessibleInterface* remove = QAccessible::queryAccessibleInterface(pane.removeButton());
    EXPECT_EQ(remove->role(), QAccessible::Button);
    EXPECT_TRUE(remove->state().disabled);
}

// The first stored address is written in another form than kBuds, while the second is kArc as
// stored.
TEST(HeadphonesPane, RowsShowTheLinksPhaseAndBatteryAndToggleTheSavedAddress) {
    HeadphonesRig rig;
    rig.defaultScenario();
    // Saved by an earlier version in the address's other form: matched normalised, sent as stored.
    rig.storeDevices(R"([{"address":"4C:87:5D:1A:22:E0","name":"Pebble <b>Buds</b>","icon":"airpods"},)"
                     R"({"address":"ac-80-0a-6b-41-9f","name":"Arc Over-Ear","icon":"headphones"}])");
    // The icon strings pick the disc glyph: "airpods" gives buds and "headphones" gives head.
    HeadphonesPane& pane = rig.build();
    ASSERT_EQ(pane.rows().size(), 2);
    HeadphoneRow* buds = pane.rows()[0];
    HeadphoneRow* arc = pane.rows()[1];
    EXPECT_EQ(buds->disc()->glyph(), GlyphName::buds);
    EXPECT_EQ(arc->disc()->glyph(), GlyphName::head);
    // The markup in the stored name must appear literally, so the label is required to be plain
    // text.
    EXPECT_EQ(buds->name()->text(), "Pebble <b>Buds</b>");
    EXPECT_EQ(buds->name()->textFormat(), Qt::PlainText);

    struct Case {
        // Address to phase string. A "failed:" prefix makes the rest of the string the status,
        // shown without interpreting its markup.
        PlistDictionary phases;
        QString budsStatus;
        bool budsOn;
        QString budsButton;
        QString arcStatus;
    };
    // The steps run in order on the same pane, so each phase replaces the one before it.
    const Case cases[] = {
        {{}, "Not connected", false, "Connect", "Not connected"},
        {{{kBuds, "connecting"}, {kArc, "disconnecting"}}, "Connecting…", false, "Connect", "Disconnecting…"},
        {{{kBuds, "connected"}, {kArc, "failed:The <i>headphones</i> did not answer."}},
         QString::fromStdString("Connected · L" + nbsp + "80" + nbsp + "% · R" + nbsp + "75" + nbsp + "%"),
         true,
         "Disconnect",
         "The <i>headphones</i> did not answer."},
        {{{kBuds, "disconnected"}, {kArc, "connected"}}, "Not connected", false, "Connect", "Connected"},
    };
    // Battery is set once. It shows only while the buds are connected, as "Connected · L 80 % · R
    // 75 %" joined by no-break spaces. The two -1 readings add nothing to the status.
    rig.battery(kBuds, 80, 75, -1, -1);
    for (const Case& c : cases) {
        // Phases change only in the rig; publish() is what makes the pane re-read them.
        rig.phases(c.phases);
        rig.publish();
        EXPECT_EQ(pane.rows()[0], buds) << "kept across a status change";
        EXPECT_EQ(buds->status()->text(), c.budsStatus);
        EXPECT_EQ(buds->disc()->on(), c.budsOn);
        EXPECT_EQ(buds->button()->text(), c.budsButton);
        EXPECT_EQ(arc->status()->text(), c.arcStatus);
        // Whether the arc disc is on, and its button text, both follow from its status reading
        // exactly "Connected".
        EXPECT_EQ(arc->disc()->on(), c.arcStatus == "Connected");
        EXPECT_EQ(arc->button()->text(), c.arcStatus == "Connected" ? "Disconnect" : "Connect");
    }

    // The button asks the agent and changes nothing itself.
    rig.clearCommands();
    QTest::mouseClick(buds->button(), Qt::LeftButton);
    QTest::mouseClick(arc->button(), Qt::LeftButton);
    EXPECT_EQ(rig.commands(), (std::vector<Command>{{"toggle", {{"address", "4C:87:5D:1A:22:E0"}}},
                                                    {"toggle", {{"address", kArc}}}}));
    // The click changed no label; the button still reads "Connect" until a new phase is read.
    EXPECT_EQ(buds->button()->text(), "Connect");
    EXPECT_FALSE(pane.selection()) << "the button does not pick the row";

    // The once-a-second re-read shows a phase the agent wrote without announcing it.
    rig.phases({{kBuds, "connected"}});
    // Advancing 1.3 s crosses the one-second re-read at least once, and no publish() is called.
    rig.clock.advance(1.3);
    EXPECT_EQ(buds->button()->text(), "Disconnect");
}

TEST(HeadphonesPane, TheSelectionMovesTheHighlightAndTheOptions) {
    HeadphonesRig rig;
    rig.defaultScenario();
    rig.settings.addDevice(kBuds, "Pebble Buds");
    HeadphonesPane& pane = rig.build();
    // A row counts as highlighted only when the row's own flag and its accessible selected state
    // agree. Each call also checks the row is exposed as a selectable Grouping.
    auto selected = [&](int i) {
        QAccessibleInterface* access = QAccessible::queryAccessibleInterface(pane.rows()[i]);
        EXPECT_EQ(access->role(), QAccessible::Grouping);
        EXPECT_TRUE(access->state().selectable);
        return pane.rows()[i]->selected() && access->state().selected;
    };

    // One device: never highlighted, even when clicked.
    QTest::mouseClick(pane.rows()[0], Qt::LeftButton, {}, QPoint(200, 20));
    // The click records the selection even though, with one device, no highlight is drawn.
    EXPECT_EQ(pane.selection(), kBuds);
    EXPECT_FALSE(selected(0));
    EXPECT_EQ(caption(pane), "PEBBLE BUDS");

    // The stored selection survives the publish, so the buds row becomes highlighted once a second
    // row exists.
    rig.settings.addDevice(kArc, "Arc Over-Ear");
    rig.publish();
    ASSERT_EQ(pane.rows().size(), 2);
    EXPECT_TRUE(selected(0));
    EXPECT_FALSE(selected(1));
    // A QPointer turns null when the old options object is destroyed, so the test can watch it go.
    QPointer<DeviceOptions> budsOptions = pane.options();

    // A click on the row's empty space picks it; the options are the other device's, new.
    QTest::mouseClick(pane.rows()[1], Qt::LeftButton, {}, QPoint(300, 10));
    EXPECT_EQ(pane.selection(), kArc);
    EXPECT_FALSE(selected(0));
    EXPECT_TRUE(selected(1));
    EXPECT_EQ(caption(pane), "ARC OVER-EAR");
    ASSERT_TRUE(pane.options());
    EXPECT_EQ(pane.options()->device().address, kArc);
    // The replaced options are deleted later, so deferred deletions must run before the QPointer
    // can be null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(budsOptions.isNull());

    // The picked device removed elsewhere: the selection stays and the first device is current.
    rig.settings.removeDevice(kArc);
    rig.publish();
    EXPECT_EQ(pane.selection(), kArc);
    EXPECT_EQ(caption(pane), "PEBBLE BUDS");
    rig.settings.addDevice(kArc, "Arc Over-Ear");
    rig.publish();
    EXPECT_TRUE(selected(1)) << "and comes back when it is saved again";

    // Remove takes the current device, at once, with the write pattern.
    rig.clearCommands();
    // Remove must write and reload straight away: exactly one "reload" command and one generation
    // step.
    const int generation = rig.link.generation();
    QTest::mouseClick(pane.removeButton(), Qt::LeftButton);
    EXPECT_EQ(rig.commandWords(), std::vector<std::string>{"reload"});
    EXPECT_EQ(rig.link.generation(), generation + 1);
    ASSERT_EQ(rig.link.devices().size(), 1u) << "re-read without waiting for the agent";
    EXPECT_EQ(rig.link.devices()[0].address, kBuds);
    // After Remove the selection is cleared, and the one remaining row is current without being
    // highlighted.
    EXPECT_FALSE(pane.selection());
    ASSERT_EQ(pane.rows().size(), 1);
    EXPECT_FALSE(selected(0));
    EXPECT_EQ(caption(pane), "PEBBLE BUDS");
    EXPECT_EQ(accessibleName(pane.removeButton()), "Remove Pebble Buds");
}

// Two saved headphones as a keyboard and a screen reader meet them: each row takes the keyboard in turn
// (Tab reaches its button after it), arrows move between the rows, Space and Return pick, and a screen
// reader reads the device and its state and picks through the row's press.
TEST(HeadphonesPane, RowsArePickedWithTheKeyboardAndAScreenReader) {
    HeadphonesRig rig;
    rig.defaultScenario();
    rig.settings.addDevice(kBuds, "Pebble Buds");
    rig.settings.addDevice(kArc, "Arc Over-Ear");
    rig.phases({{kBuds, "connected"}});
    HeadphonesPane& pane = rig.build();
    ASSERT_EQ(pane.rows().size(), 2);
    HeadphoneRow* buds = pane.rows()[0];
    HeadphoneRow* arc = pane.rows()[1];
    // The pane has to be shown and active before focus and key events reach it.
    pane.show();
    QApplication::setActiveWindow(&pane);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&pane));

    // A Tab focus reason gives the row focus as keyboard navigation would.
    buds->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(buds->hasFocus());
    QTest::keyClick(buds, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), buds->button());
    QTest::keyClick(buds->button(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), arc);
    QTest::keyClick(arc, Qt::Key_Space);
    EXPECT_EQ(pane.selection(), kArc);
    EXPECT_TRUE(arc->selected());
    EXPECT_EQ(rig.commands(), std::vector<Command>{}) << "picking asks nothing of the agent";
    // Up moves focus only, so the selection stays on the arc.
    QTest::keyClick(arc, Qt::Key_Up);
    EXPECT_EQ(QApplication::focusWidget(), buds);
    EXPECT_EQ(pane.selection(), kArc) << "arrows only move the keyboard";
    // Up on the first row leaves focus where it is; there is no wrap to the last row.
    QTest::keyClick(buds, Qt::Key_Up);
    EXPECT_EQ(QApplication::focusWidget(), buds);
    QTest::keyClick(buds, Qt::Key_Return);
    EXPECT_EQ(pane.selection(), kBuds);
    EXPECT_TRUE(buds->selected());
    QTest::keyClick(buds, Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), arc);
    // The last input was a key, so the ring is shown on the row that received focus.
    EXPECT_TRUE(FocusRing::of(arc)->isShown());

    QAccessibleInterface* access = QAccessible::queryAccessibleInterface(arc);
    ASSERT_TRUE(access);
    // The accessible name is the device name, ", ", and the current status text.
    EXPECT_EQ(access->text(QAccessible::Name), "Arc Over-Ear, Not connected");
    EXPECT_EQ(accessibleName(buds), "Pebble Buds, Connected");
    EXPECT_TRUE(access->state().focusable);
    EXPECT_TRUE(access->state().focused);
    ASSERT_TRUE(access->actionInterface());
    EXPECT_TRUE(access->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
    // The screen reader's press picks the row just as Space and Return do.
    access->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(pane.selection(), kArc);
    EXPECT_TRUE(access->state().selected);
    // The name follows the state the agent publishes.
    rig.phases({{kArc, "connecting"}});
    rig.publish();
    EXPECT_EQ(access->text(QAccessible::Name), "Arc Over-Ear, Connecting…");
    EXPECT_EQ(pane.rows()[1], arc);

    // The row the keyboard is on keeps it when the list changes around it.
    rig.settings.removeDevice(kBuds);
    rig.publish();
    ASSERT_EQ(pane.rows().size(), 1);
    EXPECT_EQ(QApplication::focusWidget(), pane.rows()[0]);

    // The picture: the focused row's ring in the accent, inside the box.
    // The new box shows on the next turn of the event loop.
    QCoreApplication::processEvents();
    // The group is rendered at scale 2 and also saved under the build directory for inspection.
    QImage picture = kitrig::render(*pane.group(), 2);
    QDir().mkpath(TW_BINARY_DIR "/pictures");
    EXPECT_TRUE(picture.save(TW_BINARY_DIR "/pictures/headphones-row-focus.png"));
    // The sample point is the row's horizontal middle, halfway through the ring's band at the top,
    // mapped into the group's coordinates.
    const QPointF band(pane.rows()[0]->width() / 2.0, FocusRing::width / 2);
    const QPointF onGroup = pane.rows()[0]->mapTo(pane.group(), band);
    // The expected colour is coral at the ring's opacity over the surface colour, within a
    // tolerance of 10.
    EXPECT_TRUE(
        kitrig::near(kitrig::at(picture, onGroup),
                     kitrig::over(KitPainter::color(VD::coral, Appearance::of(&pane), FocusRing::opacity),
                                  VD::surface.resolve(&pane)),
                     10))
        << kitrig::describe(kitrig::at(picture, onGroup));
}

// A screen reader hears a row's new name when its device connects, once, and nothing from a row whose name
// stayed as it was.
TEST(HeadphonesPane, ARowAnnouncesItsNameWhenItChangesAndOnlyThen) {
    HeadphonesRig rig;
    HeadphonesPane& pane = rig.showBothSaved();
    ASSERT_EQ(pane.rows().size(), 2);
    HeadphoneRow* buds = pane.rows()[0];
    HeadphoneRow* arc = pane.rows()[1];

    struct Step {
        PlistDictionary phases;
        std::vector<std::string> buds;
        std::vector<std::string> arc;
    };
    const Step steps[] = {
        {{{kBuds, "connected"}}, {"Pebble Buds, Connected"}, {}},
        {{{kBuds, "connected"}, {kArc, "connecting"}}, {}, {"Arc Over-Ear, Connecting…"}},
    };
    // The reader is created after the pane is built, so only the steps' changes are recorded, and
    // it is cleared before each step.
    ScreenReader reader;
    for (const Step& step : steps) {
        reader.clear();
        rig.phases(step.phases);
        rig.publish();
        // Both steps require the same two row objects, so announcements are tied to rows that
        // persist.
        ASSERT_EQ(pane.rows(), (QList<HeadphoneRow*>{buds, arc})) << "the rows stay";
        EXPECT_EQ(reader.namesChanged(buds), step.buds);
        EXPECT_EQ(reader.namesChanged(arc), step.arc);
        EXPECT_EQ(reader.namesChanged(pane.removeButton()), std::vector<std::string>{}) << "its name stayed";
    }
}

// Whatever takes away, hides or disables the control that has the keyboard hands it to the nearest control
// of the page that can take it, decided once the page has enabled and disabled its buttons, whether the
// window is active or not; never to the sidebar or its search field before the page, where Qt's own next
// control would be. The ring shows there only when the user's last input was a key.
TEST(HeadphonesPane, WhatTakesTheKeyboardAwayHandsItToTheNearestControlOfThePage) {
    // Each case runs in a fresh rig and a full settings window, so the sidebar and its search
    // field are present as wrong places for focus to go.
    struct Case {
        const char* name;
        // Runs before the link reloads, so what it saves is what the window first shows.
        std::function<void(HeadphonesRig&)> prepare;
        // Gives a control of the page the keyboard and acts; what should have the keyboard then.
        std::function<QWidget*(HeadphonesRig&, HeadphonesPane&)> act;
        // Whether the ring must be showing on the heir; true only in cases where the act used
        // keys.
        bool keyboard;
    };
    // Returns the first visible VDButton with the given text, or nullptr. The caller asserts on
    // the result.
    auto button = [](HeadphonesPane& pane, const QString& title) -> VDButton* {
        for (VDButton* b : pane.findChildren<VDButton*>())
            if (b->text() == title && b->isVisibleTo(&pane))
                return b;
        return nullptr;
    };
    auto saved = [](HeadphonesRig& rig) { rig.settings.addDevice(kBuds, "Pebble Buds"); };
    auto bothSaved = [](HeadphonesRig& rig) {
        rig.settings.addDevice(kBuds, "Pebble Buds");
        rig.settings.addDevice(kArc, "Arc Over-Ear");
    };
    const Case cases[] = {
        {"the last device removed: its Remove goes, Add… beside it takes it", saved,
         [](HeadphonesRig&, HeadphonesPane& pane) -> QWidget* {
             QTest::mouseClick(pane.removeButton(), Qt::LeftButton);
             return pane.addButton();
         },
         false},
        {"the last device removed with Bluetooth denied: Add… is off, Open Settings takes it",
         [saved](HeadphonesRig& rig) {
             rig.access("denied");
             saved(rig);
         },
         [button](HeadphonesRig&, HeadphonesPane& pane) -> QWidget* {
             // Here Remove is pressed with Space after a Tab-reason focus, so the ring shows on
             // the heir.
             pane.removeButton()->setFocus(Qt::TabFocusReason);
             QTest::keyClick(pane.removeButton(), Qt::Key_Space);
             EXPECT_FALSE(pane.currentDevice()) << "removed";
             return button(pane, "Open Settings");
         },
         true},
        {"Bluetooth withdrawn while Add… has it: Remove beside it", saved,
         [](HeadphonesRig& rig, HeadphonesPane& pane) -> QWidget* {
             // Backtab from Remove is used only to put the keyboard on Add… before access is
             // withdrawn.
             pane.removeButton()->setFocus(Qt::TabFocusReason);
             QTest::keyClick(pane.removeButton(), Qt::Key_Backtab);
             EXPECT_EQ(QApplication::focusWidget(), pane.addButton());
             rig.access("denied");
             rig.publish();
             EXPECT_FALSE(pane.addButton()->isEnabled());
             return pane.removeButton();
         },
         true},
        {"Bluetooth allowed: the Allow button goes, the device's row takes it",
         [saved](HeadphonesRig& rig) {
             rig.access("notDetermined");
             saved(rig);
         },
         [button](HeadphonesRig& rig, HeadphonesPane& pane) -> QWidget* {
             // The Allow click comes from the pointer, and another window is active while access
             // changes. Focus must still land on the first device row once the pane's window is
             // active again.
             VDButton* allow = button(pane, "Allow");
             EXPECT_TRUE(allow);
             QTest::mouseClick(allow, Qt::LeftButton);
             // The user is in System Settings when the answer comes.
             QWidget elsewhere;
             elsewhere.show();
             QApplication::setActiveWindow(&elsewhere);
             EXPECT_TRUE(QTest::qWaitForWindowActive(&elsewhere));
             rig.access("allowed");
             rig.publish();
             QCoreApplication::processEvents();
             QApplication::setActiveWindow(pane.window());
             EXPECT_TRUE(QTest::qWaitForWindowActive(pane.window()));
             return pane.rows().value(0);
         },
         false},
        {"a device removed elsewhere: the row of the next one", bothSaved,
         [](HeadphonesRig& rig, HeadphonesPane& pane) -> QWidget* {
             // The click gives the first row focus. After the buds are removed, the arc row sits
             // at index 0 and must take focus.
             QTest::mouseClick(pane.rows()[0], Qt::LeftButton);
             EXPECT_TRUE(pane.rows()[0]->hasFocus());
             rig.settings.removeDevice(kBuds);
             rig.publish();
             return pane.rows().value(0);
         },
         false},
        {"the options rebuilt for another device: the switch at the same place in the new ones", bothSaved,
         [](HeadphonesRig& rig, HeadphonesPane& pane) -> QWidget* {
             // The second switch has focus before the rebuild. The heir is the switch at index 1
             // in the arc's new options.
             const QList<VDSwitch*> before = pane.options()->findChildren<VDSwitch*>();
             EXPECT_GE(before.size(), 2);
             flip(before.value(1));
             EXPECT_EQ(QApplication::focusWidget(), before.value(1));
             rig.settings.removeDevice(kBuds);
             rig.publish();
             EXPECT_EQ(pane.options()->device().address, kArc);
             return pane.options()->findChildren<VDSwitch*>().value(1);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HeadphonesRig rig;
        rig.defaultScenario();
        c.prepare(rig);
        // Reloads the link so the window reads what prepare wrote.
        rig.link.reload();
        SettingsWindowAt window(rig.link, "headphones");
        HeadphonesPane& pane = window.pane<HeadphonesPane>();
        QWidget* heir = c.act(rig, pane);
        ASSERT_TRUE(heir);
        // On failure, window.outside() is printed to show where focus went.
        EXPECT_EQ(QApplication::focusWidget(), heir) << window.outside();
        // A new box shows on the next turn of the event loop.
        QCoreApplication::processEvents();
        ASSERT_TRUE(FocusRing::of(heir));
        EXPECT_EQ(FocusRing::of(heir)->isShown(), c.keyboard);
    }
}

// "Add…" opened with Space and a device picked in its menu with the pointer: the user's last input was the
// pointer, in the menu's window, so the settings window shows no ring.
TEST(HeadphonesPane, ADevicePickedWithThePointerInTheAddMenuLeavesNoRing) {
    HeadphonesRig rig;
    rig.defaultScenario();
    rig.settings.addDevice(kBuds, "Pebble Buds");
    rig.link.reload();
    SettingsWindowAt window(rig.link, "headphones");
    HeadphonesPane& pane = window.pane<HeadphonesPane>();
    // Focus is set by Tab reason and Space opens the popup, so the last input before the menu is a
    // key.
    pane.addButton()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(pane.addButton(), Qt::Key_Space);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_TRUE(menu);
    ASSERT_EQ(menuTitles(*menu).value(0), "Arc Over-Ear");
    // The pointer clicks the first item, which adds the arc; the link then holds two devices.
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(menu->actions()[0]).center());
    ASSERT_EQ(rig.link.devices().size(), 2u) << "picked";
    EXPECT_FALSE(QApplication::activePopupWidget());
    // The new box shows on the next turn of the event loop, and the window is active again.
    QCoreApplication::processEvents();
    // The settings window is made active again before the focus owner is read.
    QApplication::setActiveWindow(window.view.get());
    QWidget* focus = QApplication::focusWidget();
    ASSERT_TRUE(focus && pane.isAncestorOf(focus)) << window.outside();
    ASSERT_TRUE(FocusRing::of(focus) && focus->isVisible());
    EXPECT_FALSE(FocusRing::of(focus)->isShown());
}

// The selected row's highlight spans the row, and the first row meets the box's rounded top corners.
TEST(HeadphonesPane, TheSelectedFirstRowKeepsItsHighlightInsideTheBoxsCorners) {
    HeadphonesRig rig;
    rig.defaultScenario();
    rig.settings.addDevice(kBuds, "Pebble Buds");
    rig.settings.addDevice(kArc, "Arc Over-Ear");
    HeadphonesPane& pane = rig.build();
    ASSERT_EQ(pane.rows().size(), 2);
    HeadphoneRow* first = pane.rows()[0];
    ASSERT_TRUE(first->selected());
    // The row is rendered alone over transparency. The top corners must stay fully transparent,
    // and a pixel two rows down at the middle must be painted.
    QImage image(first->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    first->render(&image, {}, {}, QWidget::RenderFlags());
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << "the highlight fills the box's corner";
    EXPECT_EQ(qAlpha(image.pixel(image.width() - 1, 0)), 0) << "the highlight fills the box's corner";
    EXPECT_GT(qAlpha(image.pixel(image.width() / 2, 2)), 0) << "no highlight along the top edge";
}

// The store's paired list holds three devices. The buds are saved already, though in another
// address form, so only the other two are offered.
TEST(HeadphonesPane, TheAddMenuOffersThePairedDevicesNotSaved) {
    HeadphonesRig rig;
    rig.defaultScenario();
    rig.store.set("agent.paired",
                  PlistValue(PlistArray{
                      PlistDictionary{{"address", kBuds}, {"name", "Pebble Buds"}, {"connected", true}},
                      PlistDictionary{{"address", kArc}, {"name", "Arc Over-Ear"}, {"connected", false}},
                      PlistDictionary{{"address", "00-11-22-33-44-55"}, {"name", "Den &Soundbar\tMax"}},
                  }));
    rig.storeDevices(R"([{"address":"4C:87:5D:1A:22:E0","name":"Pebble Buds"}])");
    HeadphonesPane& pane = rig.build();

    std::unique_ptr<QMenu> menu(pane.makeAddMenu());
    EXPECT_EQ(menuTitles(*menu),
              QStringList({"Arc Over-Ear", "Den &Soundbar Max", "---", "Pair a New Device…"}));
    // Both device items must be enabled, unchecked VDMenuItems with an icon.
    for (int i : {0, 1}) {
        EXPECT_TRUE(qobject_cast<VDMenuItem*>(menu->actions()[i]));
        EXPECT_TRUE(menu->actions()[i]->isEnabled());
        EXPECT_FALSE(menu->actions()[i]->isChecked());
        EXPECT_FALSE(menu->actions()[i]->icon().isNull());
    }
    // The pairing item has no icon. Triggering it only opens a system settings URL and sends no
    // agent command.
    EXPECT_TRUE(menu->actions()[3]->icon().isNull());
    menu->actions()[3]->trigger();
    EXPECT_EQ(rig.world.workspace.openedURLs(),
              std::vector<std::string>{"x-apple.systempreferences:com.apple.BluetoothSettings"});
    EXPECT_TRUE(rig.commands().empty());

    // Choosing one saves it, picks it and re-reads at once.
    const int generation = rig.link.generation();
    // Choosing the third paired device writes it, sends one reload and steps the generation once.
    // It is appended second, with icon "speaker", and becomes the selection.
    menu->actions()[1]->trigger();
    EXPECT_EQ(rig.commandWords(), std::vector<std::string>{"reload"});
    EXPECT_EQ(rig.link.generation(), generation + 1);
    ASSERT_EQ(rig.link.devices().size(), 2u);
    const DeviceSetting& added = rig.link.devices()[1];
    EXPECT_EQ(added.address, "00-11-22-33-44-55");
    EXPECT_EQ(added.name, "Den &Soundbar\tMax");
    EXPECT_EQ(added.icon, "speaker");
    EXPECT_EQ(pane.selection(), "00-11-22-33-44-55");
    ASSERT_EQ(pane.rows().size(), 2);
    EXPECT_TRUE(pane.rows()[1]->selected());
    EXPECT_EQ(pane.options()->device().address, "00-11-22-33-44-55");

    // An address saved already (added meanwhile elsewhere) is picked, with nothing written.
    rig.clearCommands();
    menu->actions()[0]->trigger();
    rig.clearCommands();
    const std::string before = rig.storedDevices();
    menu->actions()[0]->trigger();
    EXPECT_EQ(rig.storedDevices(), before);
    EXPECT_TRUE(rig.commands().empty());
    EXPECT_EQ(pane.selection(), kArc);

    // Nothing left to add.
    std::unique_ptr<QMenu> full(pane.makeAddMenu());
    EXPECT_EQ(menuTitles(*full),
              QStringList({"No other paired headphones or speakers", "---", "Pair a New Device…"}));
    EXPECT_FALSE(full->actions()[0]->isEnabled());

    // "Add…" opens it at the pointer, built anew.
    pane.show();
    // The cursor is placed first because Add… opens its popup at the pointer.
    QCursor::setPos(300, 200);
    QTest::mouseClick(pane.addButton(), Qt::LeftButton);
    auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_TRUE(popup);
    EXPECT_EQ(menuTitles(*popup), menuTitles(*full));
    EXPECT_EQ(popup->pos(), QPoint(300, 200));
    popup->close();
}

// A string where a boolean is expected makes the stored list unreadable, so the pane shows the
// empty state.
TEST(HeadphonesPane, AnAddOverAnUnreadableListKeepsTheOldValueAside) {
    HeadphonesRig rig;
    rig.defaultScenario();
    const std::string unreadable =
        R"([{"address":"ac-80-0a-6b-41-9f","name":"Arc Over-Ear","showInMenuBar":"yes"}])";
    rig.storeDevices(unreadable);
    HeadphonesPane& pane = rig.build();
    EXPECT_EQ(boxContent(pane), QStringList({"No headphones yet", "rule", "bar"}));

    std::unique_ptr<QMenu> menu(pane.makeAddMenu());
    ASSERT_EQ(menuTitles(*menu)[0], "Pebble Buds");
    // Adding over the unreadable list keeps its raw bytes as data under "devices.unreadable" and
    // writes a list holding only the new device.
    menu->actions()[0]->trigger();

    // The object is read as an optional, and the pointer refers into `kept`, which outlives it.
    const PlistValue* aside = nullptr;
    auto kept = rig.store.object("devices.unreadable");
    if (kept)
        aside = &*kept;
    ASSERT_TRUE(aside && aside->asData());
    EXPECT_EQ(std::string(aside->asData()->begin(), aside->asData()->end()), unreadable);
    ASSERT_EQ(rig.link.devices().size(), 1u);
    EXPECT_EQ(rig.link.devices()[0].address, kBuds);
    EXPECT_EQ(boxContent(pane), QStringList({QString::fromStdString(kBuds), "rule", "bar"}));

    // A later remove keeps that value where it is.
    QTest::mouseClick(pane.removeButton(), Qt::LeftButton);
    EXPECT_EQ(rig.store.object("devices.unreadable"), kept);
    EXPECT_FALSE(rig.store.object("devices.unreadable.2"));
}

// Recording starts on the current device's shortcut recorder.
TEST(HeadphonesPane, ARecordingLastsThroughStatusChangesAndEndsWithAnotherDevice) {
    HeadphonesRig rig;
    HeadphonesPane& pane = rig.showBothSaved();
    ShortcutRecorder* recorder = pane.options()->recorder();
    QTest::mouseClick(recorder->button(), Qt::LeftButton);
    ASSERT_TRUE(recorder->recording());

    rig.phases({{kBuds, "connecting"}});
    rig.publish();
    // The same recorder object survives a status publish and keeps recording.
    EXPECT_EQ(pane.options()->recorder(), recorder);
    EXPECT_TRUE(recorder->recording());

    // Picking the other row replaces the options. The old recorder stops monitoring, and the new
    // one does not start recording.
    QTest::mouseClick(pane.rows()[1], Qt::LeftButton, {}, QPoint(300, 10));
    EXPECT_FALSE(recorder->monitoring());
    EXPECT_FALSE(pane.options()->recorder()->recording());
}

} // namespace
} // namespace tw::test
