/*
 * Drives a DevicesSection, laid out at panel width, through simulated Bluetooth states and checks
 * what each DeviceRow and the section's last row show. Each test builds a fresh SectionRig,
 * changes the simulated world or the saved settings, then calls step() so the section redraws from
 * the model before any widget is read. Clicks go through QTest, and time moves only through the
 * rig's clock. Case tables cover the connection phase, how fresh a battery reading is and the
 * Bluetooth permission. The other tests cover the add menu, rows being kept by address across
 * redraws, and names shown as plain text.
 */
#include "UI/ActionItem.h"
#include "UI/DevicesSection.h"
#include "UI/PanelModel.h"
#include "Verdel/KitText.h"
#include "Verdel/VDBattery.h"
#include "Verdel/VDIconButton.h"
#include "Verdel/VDMenuRow.h"
#include "tests/ui/Panel/PanelRig.h"

#include <QApplication>
#include <QFontInfo>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>

namespace tw::test {
namespace {

// Addresses in colon-separated form are passed to the rig and to row(); the Bluetooth and battery
// state is looked up through normalizedAddress().
const std::string kBuds = "4C:87:5D:1A:22:E0";
const std::string kArc = "AC:80:0A:6B:41:9F";

// The section laid out in a 300-point panel's width.
struct SectionRig : PanelRig {
    // Built from the rig's model so it redraws on step(); the PanelRig base is constructed before
    // this member, so the model already exists.
    DevicesSection section{model};
    SectionRig() {
        // Shown at this size so layout gives the rows real widths, which the title-width test
        // depends on.
        section.resize(284, 400);
        section.show();
    }
    // Returns the section's row for the address, or null when there is none, which callers check
    // with ASSERT_TRUE.
    DeviceRow* row(const std::string& address) { return section.row(QString::fromStdString(address)); }
};

// Separators become "---" and item text goes through plainMenuText, so whole menus compare as
// QStringLists.
QStringList titles(const QMenu& menu) {
    QStringList out;
    for (QAction* action : menu.actions())
        out << (action->isSeparator() ? "---" : plainMenuText(action->text()));
    return out;
}

TEST(DeviceRow, ShowsThePhaseInItsDetailButtonAndLight) {
    using Phase = BluetoothManager::Phase::Kind;
    // Each case pairs a setup that drives the connection into one phase with what the row must
    // show; connectOnly is passed to save() and changes the connected button's title.
    struct Case {
        const char* name;
        std::function<void(SectionRig&)> setUp;
        bool connectOnly;
        QString detail;
        QString button;
        bool enabled;
        bool on;
    };
    const std::vector<Case> cases{
        {"never connected", [](SectionRig&) {}, false, "Not connected", "Connect", true, false},
        {"connecting", [](SectionRig& r) { r.s.bluetooth.toggle(kBuds), r.clock.advance(0.1); }, false,
         "Connecting…", "Connect", false, false},
        {"connected", [](SectionRig& r) { r.connect(kBuds); }, false, "Connected", "Disconnect", true, true},
        {"connected, connect only", [](SectionRig& r) { r.connect(kBuds); }, true, "Connected",
         "Use for Sound", true, true},
        {"disconnecting",
         [](SectionRig& r) {
             r.connect(kBuds);
             r.s.bluetooth.toggle(kBuds);
             // Only 0.05 s passes after the second toggle, so the disconnect is still in progress
             // when step() reads the phase.
             r.clock.advance(0.05);
         },
         false, "Disconnecting…", "Connect", false, false},
        {"failed",
         [](SectionRig& r) {
             // Four scripted connect attempts each fail with noDevice after 0.2 s, and 30 s later
             // the phase is failed; the expected detail is then taken from that phase's message.
             r.world.bluetooth.scriptConnect(kBuds, {{ioreturn::noDevice, 0.2},
                                                     {ioreturn::noDevice, 0.2},
                                                     {ioreturn::noDevice, 0.2},
                                                     {ioreturn::noDevice, 0.2}});
             r.s.bluetooth.toggle(kBuds);
             r.clock.advance(30);
         },
         false, "", "Connect", true, false},
    };
    // A fresh rig for each case, so no case's Bluetooth state carries into the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SectionRig rig;
        // Saved as earbuds, which is why every case expects the buds glyph.
        rig.save(kBuds, "Pebble Buds", "earbuds", c.connectOnly);
        c.setUp(rig);
        rig.step();
        DeviceRow* row = rig.row(kBuds);
        ASSERT_TRUE(row);
        const auto phase = rig.s.bluetooth.phase(normalizedAddress(kBuds));
        QString detail = c.detail;
        // The failed case has no fixed detail string, so the test first confirms the phase is
        // failed and then expects the row to show its message.
        if (std::string(c.name) == "failed") {
            ASSERT_TRUE(phase && phase->kind == Phase::failed);
            detail = QString::fromStdString(phase->message);
        }
        EXPECT_EQ(row->title(), "Pebble Buds");
        EXPECT_EQ(row->glyph(), GlyphName::buds);
        EXPECT_EQ(row->detail(), detail);
        EXPECT_EQ(row->button()->title(), c.button);
        EXPECT_EQ(row->button()->isEnabled(), c.enabled);
        EXPECT_EQ(row->on(), c.on);
        // The highlight follows the lit state in every phase.
        EXPECT_EQ(row->highlighted(), c.on);
        // No battery reading is supplied, so no phase shows cells.
        EXPECT_TRUE(row->shownCells().empty());
        EXPECT_EQ(row->optionsButton()->accessibleName(), "Options for Pebble Buds");
    }
}

TEST(DeviceRow, TheButtonTogglesTheDevice) {
    SectionRig rig;
    rig.save(kBuds, "Pebble Buds");
    rig.step();
    // With nothing connected the click toggles toward connecting, and 3 s of simulated time lets
    // the connection finish.
    QTest::mouseClick(rig.row(kBuds)->button(), Qt::LeftButton);
    rig.clock.advance(3);
    EXPECT_TRUE(rig.world.bluetooth.isConnected(kBuds));
}

TEST(DeviceRow, AShortNameBesideDisconnectShowsWhole) {
    // Semibold text on a system family without a semibold face must not take a bold face's width.
    SectionRig rig;
    rig.save(kBuds, "Pebble Buds", "earbuds");
    rig.connect(kBuds);
    rig.step();
    DeviceRow* row = rig.row(kBuds);
    ASSERT_EQ(row->button()->title(), "Disconnect");
    // A width below the size hint would mean the name is cut short beside the Disconnect button.
    EXPECT_GE(row->titleText()->width(), row->titleText()->sizeHint().width());
    // Checks the weight of the font actually resolved, not the one requested.
    EXPECT_EQ(QFontInfo(row->titleText()->font()).weight() >= QFont::DemiBold, true);
}

TEST(DeviceRow, BatteryCellsShowForAFreshReadingOfAConnectedDevice) {
    struct Case {
        const char* name;
        sim::World::Battery values;
        double age;
        QStringList cells;
        QString detail;
    };
    // A reading up to 599 s old shows its cells and one 600 s old shows none. When a left or right
    // level is present, the single level gets no cell of its own.
    const std::vector<Case> cases{
        {"buds and case, 599 s old", {80, 75, 50, std::nullopt}, 599, {"L", "R", "Case"}, "Connected"},
        {"600 s old", {80, 75, 50, std::nullopt}, 600, {}, "Connected"},
        {"single only", {std::nullopt, std::nullopt, std::nullopt, 60}, 10, {"Battery"}, "Connected"},
        {"buds and single", {80, 75, std::nullopt, 60}, 10, {"L", "R"}, "Connected"},
        {"no values", {}, 10, {}, "Connected"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SectionRig rig;
        rig.save(kBuds, "Pebble Buds");
        rig.connect(kBuds);
        rig.battery(kBuds, c.values);
        const auto& levels = rig.s.battery.levels();
        // Sets the reading's age to exactly c.age: if it is already 2 s old and c.age is 599, the
        // clock moves 597 s. If no reading is stored, the clock is not moved.
        if (const auto it = levels.find(normalizedAddress(kBuds)); it != levels.end())
            rig.clock.advance(c.age -
                              std::chrono::duration<double>(rig.clock.date() - it->second.readAt).count());
        rig.step();
        DeviceRow* row = rig.row(kBuds);
        QStringList cells;
        for (VDBattery* cell : row->shownCells())
            cells << cell->label();
        // Cell labels are compared in capitals because the kit writes them that way.
        EXPECT_EQ(cells.join(' '), c.cells.join(' ').toUpper()) << "the kit writes its labels in capitals";
        EXPECT_EQ(row->detail(), c.detail);
        // The strip under the row hides exactly when there are no cells.
        EXPECT_EQ(row->below()->isHidden(), c.cells.isEmpty());
        if (!c.cells.isEmpty()) {
            // The first cell shows the left level, or the single level when there is no left.
            EXPECT_EQ(row->shownCells().front()->percent(),
                      c.values.left.value_or(c.values.single.value_or(-1)));
        }
    }

    // No cells for a reading of a device that is not connected.
    SectionRig rig;
    // Without connect(), the same reading yields no cells and the detail stays "Not connected".
    rig.save(kBuds, "Pebble Buds");
    rig.battery(kBuds, {80, 75, 50, std::nullopt});
    rig.step();
    EXPECT_TRUE(rig.row(kBuds)->shownCells().empty());
    EXPECT_EQ(rig.row(kBuds)->detail(), "Not connected");
}

TEST(DevicesSection, TheLastRowFollowsTheBluetoothPermission) {
    using Auth = BluetoothAuthorization;
    struct Case {
        Auth authorization;
        bool saved;
        QString title;
        QString action; // the row's button, or none for the add row
    };
    // notDetermined offers the add row when nothing is saved, but asks for the permission once a
    // device is saved. Denied and restricted both show the refused row. With permission granted,
    // the add row's title depends on whether a device is saved.
    const std::vector<Case> cases{
        {Auth::notDetermined, false, "Add your headphones", "Add Headphones…"},
        {Auth::notDetermined, true, "Allow Bluetooth", "Allow Bluetooth…"},
        {Auth::denied, true, "Bluetooth is off for Tonwell", "Open Bluetooth Settings…"},
        {Auth::restricted, false, "Bluetooth is off for Tonwell", "Open Bluetooth Settings…"},
        {Auth::allowedAlways, false, "Add Your Headphones…", ""},
        {Auth::allowedAlways, true, "Add Device…", ""},
    };
    for (const Case& c : cases) {
        SectionRig rig;
        if (c.saved)
            rig.save(kBuds, "Pebble Buds");
        rig.world.bluetooth.setAuthorization(c.authorization);
        rig.clock.advance(0.1);
        rig.step();
        SCOPED_TRACE(c.title.toStdString());
        // Device rows show whatever the permission.
        EXPECT_EQ(rig.section.rows().keys().size(), c.saved ? 1 : 0);
        // Each bool adds 0 or 1, so exactly one of the refused, add and ask rows must be visible.
        const int shown = !rig.section.refusedRow()->isHidden() + !rig.section.addRow()->isHidden() +
                          !rig.section.askRow()->isHidden();
        EXPECT_EQ(shown, 1);
        // The add row has no button below it, so only its title and plus glyph are checked.
        if (!rig.section.addRow()->isHidden()) {
            EXPECT_EQ(rig.section.addRow()->title(), c.title);
            EXPECT_EQ(rig.section.addRow()->glyph(), GlyphName::plus);
            continue;
        }
        PanelRow* last =
            rig.section.refusedRow()->isHidden() ? rig.section.askRow() : rig.section.refusedRow();
        EXPECT_EQ(last->title(), c.title);
        EXPECT_EQ(static_cast<RowAction*>(last->below())->title(), c.action);
        EXPECT_FALSE(last->on());
        EXPECT_FALSE(last->highlighted());
    }
}

TEST(DevicesSection, AskingForThePermissionRedrawsOnceItIsGrantedAndOpensNoMenu) {
    SectionRig rig;
    rig.world.bluetooth.setAuthorization(BluetoothAuthorization::notDetermined);
    // The prompt will answer allowedAlways, and the clock advance further down lets that answer
    // arrive.
    rig.world.bluetooth.answerPrompt(BluetoothAuthorization::allowedAlways, 2);
    rig.step();
    // generation() counts the model's redraws; the grant must add exactly one.
    const int before = rig.model.generation();
    QTest::mouseClick(rig.section.askAction(), Qt::LeftButton);
    // The ask action shows the system prompt directly and opens no popup menu.
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_EQ(rig.world.bluetooth.promptsShown(), 1);
    rig.clock.advance(3);
    EXPECT_EQ(rig.model.generation(), before + 1);
    EXPECT_FALSE(rig.section.addRow()->isHidden());
}

TEST(DevicesSection, RefusedPermissionSendsTheUserToSystemSettingsAfterClosing) {
    SectionRig rig;
    std::vector<std::string> order;
    // Records the panel closing; the URL check that follows shows the settings pane was opened as
    // well.
    rig.model.close = [&] { order.push_back("close"); };
    rig.world.bluetooth.setAuthorization(BluetoothAuthorization::denied);
    rig.step();
    QTest::mouseClick(static_cast<RowAction*>(rig.section.refusedRow()->below()), Qt::LeftButton);
    EXPECT_EQ(order, std::vector<std::string>{"close"});
    EXPECT_EQ(rig.world.workspace.openedURLs(),
              std::vector<std::string>{
                  "x-apple.systempreferences:com.apple.preference.security?Privacy_Bluetooth"});
}

TEST(DevicesSection, TheAddMenuOffersPairedAudioDevicesNotSavedYet) {
    SectionRig rig;
    rig.world.bluetooth.pair(sim::SimBluetooth::quickHeadphone(kBuds, "Pebble Buds"));
    rig.world.bluetooth.pair(sim::SimBluetooth::quickHeadphone(kArc, "Arc <Over-Ear>"));
    rig.world.bluetooth.pair(sim::SimBluetooth::keyboard("11:22:33:44:55:66", "Keys"));
    // Saved under another spelling of the same address.
    DeviceSetting saved;
    // This is kBuds in lower case with dashes. It must still count as saved, which keeps the buds
    // out of the add menu.
    saved.address = "4c-87-5d-1a-22-e0";
    saved.name = "Pebble Buds";
    rig.settings.setDevices({saved});
    rig.step();

    QMenu menu;
    rig.section.fillAddMenu(menu, rig.settings.devices());
    // Only the unsaved audio device is offered, the keyboard is left out, and the name keeps its
    // angle brackets as text. Both fills in this test end with a separator and the pairing item.
    EXPECT_EQ(titles(menu), QStringList({"Arc <Over-Ear>", "---", "Pair a New Device…"}));
    EXPECT_FALSE(menu.actions()[0]->icon().isNull());
    // Choosing the device appends it to the settings, after the one already saved.
    menu.actions()[0]->trigger();
    ASSERT_EQ(rig.settings.devices().size(), 2u);
    EXPECT_EQ(rig.settings.devices()[1].name, "Arc <Over-Ear>");

    int closed = 0;
    rig.model.close = [&] { ++closed; };
    // The pairing item closes the panel and opens the system's Bluetooth settings.
    menu.actions()[2]->trigger();
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(rig.world.workspace.openedURLs(),
              std::vector<std::string>{"x-apple.systempreferences:com.apple.BluetoothSettings"});

    QMenu full;
    // With both devices saved, a disabled placeholder is the only item above the pairing item.
    rig.section.fillAddMenu(full, rig.settings.devices());
    EXPECT_EQ(titles(full),
              QStringList({"No other paired headphones or speakers", "---", "Pair a New Device…"}));
    EXPECT_FALSE(full.actions()[0]->isEnabled());

    // The add row opens it at the pointer, for the list read at the last redraw.
    rig.step();
    // The click comes after a redraw, so the popup must match the list just filled.
    QTest::mouseClick(rig.section.addRow(), Qt::LeftButton);
    auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_TRUE(popup);
    EXPECT_EQ(titles(*popup), titles(full));
    popup->close();
}

TEST(DevicesSection, RowsAreKeptByAddressAcrossRedrawsWithWhatTheUserIsDoingToThem) {
    SectionRig rig;
    rig.save(kBuds, "Pebble Buds");
    rig.save(kArc, "Arc Over-Ear");
    rig.step();
    QPointer<DeviceRow> buds = rig.row(kBuds);
    QPointer<DeviceRow> arc = rig.row(kArc);

    // The pointer over one row's options button and a press held on the other's Connect button.
    QEvent enter(QEvent::Enter);
    // A synthetic Enter event marks the options button as hovered without moving a real pointer.
    QApplication::sendEvent(buds->optionsButton(), &enter);
    ASSERT_TRUE(buds->optionsButton()->hover());
    // A press with no release keeps the button held down across the redraw.
    QTest::mousePress(arc->button(), Qt::LeftButton);
    ASSERT_TRUE(arc->button()->isDown());

    rig.connect(kBuds);
    rig.step();
    // The same widget pointers after the redraw show the rows were updated in place, which is why
    // the hover and the held press survive.
    EXPECT_EQ(rig.row(kBuds), buds.data());
    EXPECT_EQ(rig.row(kArc), arc.data());
    EXPECT_EQ(buds->detail(), "Connected") << "refreshed in place";
    EXPECT_TRUE(buds->optionsButton()->hover());
    EXPECT_TRUE(arc->button()->isDown());
    // Releasing now completes the click begun before the redraw, and that click connects the
    // second device.
    QTest::mouseRelease(arc->button(), Qt::LeftButton);
    rig.clock.advance(3);
    EXPECT_TRUE(rig.world.bluetooth.isConnected(kArc)) << "the held press still clicks";

    // A new device gets a row; a removed one loses its own; the others stay.
    const std::string third = "00:11:22:33:44:55";
    auto devices = rig.settings.devices();
    // Drops the first saved device, the buds, from the settings.
    devices.erase(devices.begin());
    rig.settings.setDevices(devices);
    rig.save(third, "Desk Speaker", "speaker");
    rig.step();
    // Removed rows are deleted later, so deferred deletes are flushed before the QPointer is
    // checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(buds.isNull());
    EXPECT_EQ(rig.row(kArc), arc.data());
    EXPECT_EQ(rig.section.rows().keys(),
              QStringList({QString::fromStdString(kArc), QString::fromStdString(third)}));
    // Saved as a speaker, so it gets the speaker glyph.
    EXPECT_EQ(rig.row(third)->glyph(), GlyphName::speaker);
}

TEST(DeviceRow, NamesWithMarkupShowAsTextAndTheOptionsButtonOpensTheDeviceMenu) {
    SectionRig rig;
    rig.save(kBuds, "<b>Buds</b> & \"co\"");
    rig.step();
    DeviceRow* row = rig.row(kBuds);
    EXPECT_EQ(row->title(), "<b>Buds</b> & \"co\"");
    // PlainText keeps the tags and the ampersand as literal characters instead of markup.
    EXPECT_EQ(row->titleText()->textFormat(), Qt::PlainText);

    // Clicks inside the options button; the device menu pops up with the connection state as its
    // first item.
    QTest::mouseClick(row->optionsButton(), Qt::LeftButton, {}, QPoint(12, 12));
    auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_TRUE(popup);
    ASSERT_FALSE(popup->actions().isEmpty());
    EXPECT_EQ(popup->actions()[0]->text(), "Not connected");
    popup->close();
}

} // namespace
} // namespace tw::test
