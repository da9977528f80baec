/*
 * Renders the settings view on the Headphones page into light and dark pictures placed side by
 * side, one per test scenario. Each test passes a setup for a fresh rig and, optionally, an action
 * on the pane before the final render.
 */
#include "HeadphonesRig.h"
#include "SettingsApp/SettingsPages.h"
#include "Verdel/VDKitFonts.h"
#include "Verdel/VDSettingsView.h"
#include "tests/ui/Verdel/SheetRig.h"

#include <QDir>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

namespace tw::test {
namespace {

// The settings window's view on the Headphones page, in the light appearance and the dark side by side,
// each over its own simulated Mac prepared by `prepare` and acted on by `act`; rendered at twice the size
// to build/pictures/<name>.png.
void picture(const char* name, const std::function<void(HeadphonesRig&)>& prepare,
             const std::function<void(HeadphonesPane&)>& act = {}) {
    // Fonts from the source Resources folder are registered before any view is built so the text
    // renders with them.
    VDKitFonts::registerFonts(TW_SOURCE_DIR "/Resources");
    const AppearanceName appearances[] = {AppearanceName::light, AppearanceName::dark};
    std::vector<QImage> halves;
    // Each appearance gets its own rig, so both halves start from the same prepared state.
    for (AppearanceName appearance : appearances) {
        HeadphonesRig rig;
        prepare(rig);
        rig.link.reload();
        kitrig::Page page;
        Appearance::set(&page, appearance);
        // The view is parented to the page, so the page deletes it. The lambda keeps the page on
        // "headphones".
        auto* view = new VDSettingsView(
            VDApp::tonwell, "1.4.2", SettingsPages::make(rig.link),
            [] { return QStringLiteral("headphones"); }, {}, &page);
        auto* pane = view->findChild<HeadphonesPane*>();
        EXPECT_TRUE(pane);
        // The page is sized and settled before the action, so clicks land on laid-out rows.
        page.resize(VDSettingsView::width, view->idealHeight());
        kitrig::settle(&page);
        if (pane && act)
            act(*pane);
        QCoreApplication::processEvents();
        // The action can change the page's ideal height, so the page is resized and settled again
        // before rendering.
        page.resize(VDSettingsView::width, view->idealHeight());
        view->setGeometry(page.rect());
        kitrig::settle(&page);
        halves.push_back(kitrig::render(page, kitrig::Sheet::scale));
    }
    EXPECT_TRUE(kitrig::saveSideBySide(halves, name));
}

TEST(HeadphonesPicture, TheDefaultScenario) {
    picture("settings-headphones-default", [](HeadphonesRig& rig) { rig.defaultScenario(); });
}

TEST(HeadphonesPicture, ASavedHeadphoneSelected) {
    picture(
        "settings-headphones-selected",
        [](HeadphonesRig& rig) {
            rig.defaultScenario();
            rig.settings.addDevice(kBuds, "Pebble Buds");
            rig.settings.addDevice(kArc, "Arc Over-Ear");
            auto devices = rig.settings.devices();
            // The arc, saved second, is given a hotkey so its options show a recorded shortcut.
            devices[1].hotkey = HotkeyCombo{40, 0x1100};
            rig.settings.setDevices(devices);
            rig.phases({{kBuds, "connected"}, {kArc, "failed:The headphones did not answer."}});
            // The third reading, 40, joins the buds' left and right readings.
            rig.battery(kBuds, 80, 75, 40, -1);
        },
        [](HeadphonesPane& pane) { QTest::mouseClick(pane.rows()[1], Qt::LeftButton, {}, QPoint(300, 8)); });
}

TEST(HeadphonesPicture, BluetoothTurnedOffWithASavedHeadphone) {
    picture("settings-headphones-denied", [](HeadphonesRig& rig) {
        rig.access("denied");
        rig.settings.addDevice(kBuds, "Pebble Buds");
    });
}

} // namespace
} // namespace tw::test
