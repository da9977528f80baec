/*
 * Tests DeviceOptions, the per-headphone options page. It reads options from the first stored
 * entry whose address matches in any form, and falls back to the pane's copy when none matches. A
 * write rewrites one field of that entry, writes the other entries back with every field filled
 * in, sends one reload and bumps the link's generation. OptionsRig stores a JSON device list,
 * reloads the link and builds the options from a copy. Tests find controls by their row position
 * across both boxes.
 */
#include "HeadphonesRig.h"
#include "SettingsApp/DeviceOptions.h"
#include "SettingsApp/ShortcutRecorder.h"
#include "Verdel/KitWrappedText.h"
#include "Verdel/VDButtonStyle.h"
#include "Verdel/VDGroup.h"
#include "Verdel/VDIconButton.h"
#include "Verdel/VDRow.h"
#include "Verdel/VDRule.h"
#include "Verdel/VDSegmented.h"
#include "Verdel/VDSwitch.h"

#include <QAccessible>
#include <QTest>
#include <gtest/gtest.h>

namespace tw::test {
namespace {

// Two entries saved by an earlier version, the first in the address's other form and with an icon name of
// that version; then a second entry for the same headphone, which nothing reads.
const std::string savedList =
    R"([{"address":"4C:87:5D:1A:22:E0","name":"Pebble Buds","icon":"airpods","showInMenuBar":true,)"
    R"("pinInput":false,"connectOnWake":true,"disconnectOnSleep":false,"connectOnly":true},)"
    R"({"address":"ac-80-0a-6b-41-9f","name":"Arc Over-Ear","icon":"speaker"},)"
    R"({"address":"4c-87-5d-1a-22-e0","name":"Second","icon":"speaker","pinInput":true}])";

// The options of one device, built from the pane's copy, which is in the normalised form.
struct OptionsRig : HeadphonesRig {
    std::unique_ptr<DeviceOptions> options;

    // Commands are cleared after the build, so each test counts only its own writes.
    explicit OptionsRig(const std::string& json = savedList, DeviceSetting copy = budsCopy()) {
        storeDevices(json);
        link.reload();
        options = std::make_unique<DeviceOptions>(link, copy);
        options->resize(560, options->sizeHint().height());
        clearCommands();
    }
    static DeviceSetting budsCopy() {
        DeviceSetting d;
        d.address = kBuds;
        d.name = "Pebble Buds";
        d.icon = "earbuds";
        // The copy's own shortcut, which the recorder shows as ⌃⌥Space, so tests can tell it from
        // a stored one.
        d.hotkey = HotkeyCombo{49, 0x1800};
        return d;
    }

    // Rows of both boxes in order, rules left out.
    std::vector<VDRow*> rows() const {
        std::vector<VDRow*> out;
        for (VDGroup* group : options->groups())
            for (QWidget* w : group->content())
                if (auto* row = qobject_cast<VDRow*>(w))
                    out.push_back(row);
        return out;
    }
    VDSwitch* toggle(int row) const { return qobject_cast<VDSwitchRow*>(rows()[std::size_t(row)])->toggle(); }
    VDSegmented* segmented(int row) const {
        return qobject_cast<VDSegmented*>(rows()[std::size_t(row)]->trailing());
    }
};

TEST(DeviceOptions, TheRowsAsShown) {
    OptionsRig rig;
    struct Expected {
        QString title;
        QString detail;
        const char* control;
    };
    const std::vector<Expected> expected{
        {"Show in the menu bar", "Click its icon to connect or disconnect; right-click for options.",
         "switch"},
        {"Clicking the icon", "", "segmented"},
        {"Icon", "", "segmented"},
        {"Shortcut", "Connects or disconnects from anywhere.", "recorder"},
        {"Disconnect before the Mac sleeps", "", "switch"},
        {"Connect after it wakes", "", "switch"},
        {"Keep music quality", "Keep the Mac's microphone as the input.", "switch"},
    };
    const std::vector<VDRow*> rows = rig.rows();
    ASSERT_EQ(rows.size(), expected.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(expected[i].title.toStdString());
        EXPECT_EQ(rows[i]->title(), expected[i].title);
        EXPECT_EQ(rows[i]->detail().value_or(QString()), expected[i].detail);
        EXPECT_FALSE(rows[i]->glyph());
        const std::string control = qobject_cast<VDSwitch*>(rows[i]->trailing())           ? "switch"
                                    : qobject_cast<VDSegmented*>(rows[i]->trailing())      ? "segmented"
                                    : qobject_cast<ShortcutRecorder*>(rows[i]->trailing()) ? "recorder"
                                                                                           : "?";
        EXPECT_EQ(control, expected[i].control);
        EXPECT_TRUE(rows[i]->isEnabled());
    }
    // Four rows and three with a rule between every two.
    const QList<VDGroup*> groups = rig.options->groups();
    // Seven is four rows with three rules between them, and five is three rows with two rules.
    EXPECT_EQ(groups[0]->content().size(), 7);
    EXPECT_EQ(groups[1]->content().size(), 5);
    EXPECT_TRUE(qobject_cast<VDRule*>(groups[1]->content()[1]));

    VDSegmented* clicking = rig.segmented(1);
    VDSegmented* icon = rig.segmented(2);
    EXPECT_EQ(clicking->label(), "Clicking the icon");
    EXPECT_EQ(clicking->title(0), "Toggles");
    EXPECT_EQ(clicking->title(1), "Only connects");
    EXPECT_EQ(icon->label(), "Icon");
    ASSERT_EQ(icon->count(), 3);
    EXPECT_EQ(icon->title(0), "Earbuds");
    EXPECT_EQ(icon->title(1), "Headphones");
    EXPECT_EQ(icon->title(2), "Speaker");

    // A screen reader meets named toggles.
    QAccessibleInterface* sleep = QAccessible::queryAccessibleInterface(rig.toggle(4));
    ASSERT_TRUE(sleep);
    EXPECT_EQ(sleep->text(QAccessible::Name), "Disconnect before the Mac sleeps");
    EXPECT_TRUE(sleep->state().checkable);
    EXPECT_FALSE(sleep->state().checked);
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(rig.toggle(5))->state().checked);
}

// The stored address "4C:87:5D:1A:22:E0" still matches the copy's normalised form. "airpods" reads
// as Earbuds, and the later entry for the same address is ignored.
TEST(DeviceOptions, ReadsTheFirstStoredEntryOfTheAddress) {
    OptionsRig rig;
    EXPECT_TRUE(rig.toggle(0)->isOn());
    EXPECT_TRUE(rig.segmented(1)->isChosen(1)) << "Only connects";
    EXPECT_TRUE(rig.segmented(2)->isChosen(0)) << "airpods shows as Earbuds";
    EXPECT_FALSE(rig.toggle(4)->isOn());
    EXPECT_TRUE(rig.toggle(5)->isOn());
    EXPECT_FALSE(rig.toggle(6)->isOn()) << "the first entry's pinInput, not the second's";
    // The shortcut of the pane's copy, not of the store.
    EXPECT_EQ(rig.options->recorder()->button()->text(), "⌃⌥Space");

    struct Case {
        const char* icon;
        int chosen;
    };
    // "earbuds" and "airpodsPro" show as Earbuds, "airpodsMax" as Headphones and "speaker" as
    // Speaker. The capitalised "Speaker" and the empty name both fall to Headphones, so the match
    // is case-sensitive.
    for (const Case& c : {Case{"earbuds", 0}, Case{"airpodsPro", 0}, Case{"airpodsMax", 1},
                          Case{"Speaker", 1}, Case{"speaker", 2}, Case{"", 1}}) {
        OptionsRig r(std::string(R"([{"address":"4c-87-5d-1a-22-e0","name":"B","icon":")") + c.icon + "\"}]");
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(r.segmented(2)->isChosen(i), i == c.chosen) << c.icon << " " << i;
    }
}

TEST(DeviceOptions, AWriteChangesOneFieldOfTheFirstEntryAndKeepsTheRest) {
    struct Case {
        const char* what;
        std::function<void(OptionsRig&)> act;
        // The first entry as stored afterwards: its address as it was, its icon under the name the model
        // reads an earlier version's name as.
        std::string first;
    };
    // The untouched entries written back with every missing field filled in: showInMenuBar and
    // pinInput true, the other three false.
    const std::string rest =
        R"({"address":"ac-80-0a-6b-41-9f","name":"Arc Over-Ear","icon":"speaker",)"
        R"("showInMenuBar":true,"pinInput":true,"connectOnWake":false,"disconnectOnSleep":false,)"
        R"("connectOnly":false},{"address":"4c-87-5d-1a-22-e0","name":"Second","icon":"speaker",)"
        R"("showInMenuBar":true,"pinInput":true,"connectOnWake":false,"disconnectOnSleep":false,)"
        R"("connectOnly":false}])";
    // The first entry keeps its original address form and name, while its icon is written under
    // the name it was read as.
    auto first = [](const char* menuBar, const char* icon, const char* onlyConnects,
                    const char* hotkey = "") {
        return std::string(R"([{"address":"4C:87:5D:1A:22:E0","name":"Pebble Buds","icon":")") + icon +
               R"(","showInMenuBar":)" + menuBar +
               R"(,"pinInput":false,"connectOnWake":true,"disconnectOnSleep":false,"connectOnly":)" +
               onlyConnects + hotkey + "},";
    };
    const Case cases[] = {
        {"Show in the menu bar off", [](OptionsRig& r) { QTest::mouseClick(r.toggle(0), Qt::LeftButton); },
         first("false", "earbuds", "true")},
        {"Toggles", [](OptionsRig& r) { r.segmented(1)->choose(0); }, first("true", "earbuds", "false")},
        {"Speaker stores its raw value", [](OptionsRig& r) { r.segmented(2)->choose(2); },
         first("true", "speaker", "true")},
        {"a recorded shortcut",
         [](OptionsRig& r) {
             // Shown so the recorder button can take the click and the key press that follows.
             r.options->show();
             QTest::mouseClick(r.options->recorder()->button(), Qt::LeftButton);
             QTest::keyClick(r.options->recorder(), Qt::Key_K, Qt::MetaModifier);
         },
         first("true", "earbuds", "true", R"(,"hotkey":{"keyCode":40,"modifiers":256})")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OptionsRig rig;
        const int generation = rig.link.generation();
        c.act(rig);
        // The whole stored string is compared, so the order of fields and entries is checked too.
        EXPECT_EQ(rig.storedDevices(), c.first + rest);
        EXPECT_EQ(rig.commandWords(), std::vector<std::string>{"reload"});
        EXPECT_EQ(rig.link.generation(), generation + 1);
        // Re-read at once: the link has the new list.
        EXPECT_EQ(rig.link.devices(), rig.settings.devices());
    }
}

TEST(DeviceOptions, ARecordedShortcutShowsOnceThePaneHandsBackItsNewCopy) {
    OptionsRig rig;
    rig.options->show();
    ShortcutRecorder* recorder = rig.options->recorder();
    QTest::mouseClick(recorder->button(), Qt::LeftButton);
    QTest::keyClick(recorder, Qt::Key_K, Qt::MetaModifier);
    EXPECT_FALSE(recorder->recording());
    EXPECT_EQ(recorder->button()->text(), "⌃⌥Space") << "still the copy the options were built from";
    // Only handing in the link's re-read copy makes the recorder show the recorded shortcut.
    rig.options->setDevice(rig.link.devices()[0]);
    EXPECT_EQ(recorder->button()->text(), "⌘K");

    // The clear button stores no shortcut.
    QTest::mouseClick(recorder->clearButton(), Qt::LeftButton);
    // Clearing removes the hotkey field from the stored list instead of storing an empty one.
    EXPECT_FALSE(rig.settings.devices()[0].hotkey);
    EXPECT_EQ(rig.storedDevices().find("hotkey"), std::string::npos);
}

// When the entry is gone, a write stores nothing and sends no command. It still bumps the
// generation and re-reads, so the link drops the device.
TEST(DeviceOptions, AWriteAfterTheDeviceWentStoresNothingAndStillReReads) {
    OptionsRig rig;
    // Removed by the other program; the link has not seen it yet.
    const std::string others = R"([{"address":"ac-80-0a-6b-41-9f","name":"Arc Over-Ear"}])";
    rig.storeDevices(others);
    // The link is not reloaded first, so the options are built while the store no longer holds the
    // entry.
    rig.options->setDevice(OptionsRig::budsCopy());
    // Reads fall back to the copy.
    EXPECT_TRUE(rig.toggle(0)->isOn());
    // The copy carries no stored options, so its fields' defaults show: keep music on, and Earbuds
    // from its "earbuds" icon.
    EXPECT_TRUE(rig.toggle(6)->isOn());
    EXPECT_TRUE(rig.segmented(2)->isChosen(0));

    const int generation = rig.link.generation();
    QTest::mouseClick(rig.toggle(0), Qt::LeftButton);
    EXPECT_EQ(rig.storedDevices(), others);
    EXPECT_TRUE(rig.commands().empty());
    EXPECT_EQ(rig.link.generation(), generation + 1);
    ASSERT_EQ(rig.link.devices().size(), 1u) << "the re-read drops the device";
}

} // namespace
} // namespace tw::test
