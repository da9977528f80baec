/*
 * Renders each middle step at the guide window's size, in light and in dark, and saves the two
 * side by side as one image. Before rendering, a scenario fills the simulated world and the store,
 * and an optional action acts on the screen. Each render checks that the actions end within the
 * window height and that no VDRowContent is shorter than its heightForWidth.
 */
#include "GuideStepRig.h"
#include "SettingsApp/GuidePlayKeyStep.h"
#include "Verdel/KitWrappedText.h"
#include "Verdel/VDKitFonts.h"
#include "Verdel/VDRowContent.h"
#include "tests/ui/Verdel/SheetRig.h"

#include <QDir>
#include <QPainter>
#include <functional>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace tw::test {
namespace {

using Make = QWidget* (*)(GuideStepContext&);

// The default scenario as the agent publishes it to a user who allowed Bluetooth, on the simulated Mac
// both programs run on.
void defaultScenario(GuideStepRig& rig) {
    rig.world.loadDefault(TW_SOURCE_DIR "/Resources");
    rig.defaultScenario();
}

// The same with Pebble Buds saved and connected: its audio device has become the output.
void connectedScenario(GuideStepRig& rig) {
    defaultScenario(rig);
    rig.settings.addDevice(kBuds, "Pebble Buds");
    // After the connect step, five simulated seconds let the connection finish before the phases
    // and the paired list are set.
    rig.world.step(nlohmann::json{{"connect", "4C:87:5D:1A:22:E0"}});
    rig.clock.advance(5);
    rig.phases({{kBuds, "connected"}});
    rig.store.set("agent.paired",
                  PlistValue(PlistArray{
                      PlistDictionary{{"address", kBuds}, {"name", "Pebble Buds"}, {"connected", true}},
                      PlistDictionary{{"address", kArc}, {"name", "Arc Over-Ear"}, {"connected", false}}}));
}

// One middle step in the guide window's 560 × 388, light beside dark, at twice the size, in
// build/pictures/<name>.png. Nothing in it may be cut or reach beyond the window.
void picture(const char* name, Make make, const std::function<void(GuideStepRig&)>& prepare,
             const std::function<void(GuideStepRig&, QWidget&)>& act = {}) {
    // Fonts are registered before any screen is made, so the rendering uses the kit's fonts.
    VDKitFonts::registerFonts(TW_SOURCE_DIR "/Resources");
    const AppearanceName appearances[] = {AppearanceName::light, AppearanceName::dark};
    std::vector<QImage> halves;
    for (AppearanceName appearance : appearances) {
        GuideStepRig rig;
        prepare(rig);
        // The link re-reads the prepared store before the screen is made, and the commands this
        // causes are cleared.
        rig.link.reload();
        rig.clearCommands();
        std::unique_ptr<QWidget> screen(make(rig.context));
        // The appearance is applied before resize and settle, so the layout and colours match the
        // half being drawn.
        Appearance::set(screen.get(), appearance);
        screen->resize(GuideStepRig::width, GuideStepRig::height);
        kitrig::settle(screen.get());
        if (act) {
            act(rig, *screen);
            kitrig::settle(screen.get());
        }
        auto* step = static_cast<GuideStepScreen*>(screen.get());
        // Maps the actions' top-left into step coordinates, so its bottom can be compared with the
        // height of 388.
        const QRect actions(step->actions()->mapTo(step, QPoint()), step->actions()->size());
        EXPECT_LE(actions.bottom(), GuideStepRig::height) << name;
        for (auto* row : screen->findChildren<VDRowContent*>())
            EXPECT_GE(row->height(), row->heightForWidth(row->width())) << row->title().toStdString();
        halves.push_back(kitrig::render(*screen, kitrig::Sheet::scale));
    }
    // The halves are saved in the order light, then dark.
    EXPECT_TRUE(kitrig::saveSideBySide(halves, name));
}

TEST(GuideStepPicture, Headphones) {
    picture("guide-headphones-default", makeHeadphonesStep, defaultScenario);
    picture("guide-headphones-connected", makeHeadphonesStep, connectedScenario);
    picture("guide-headphones-permission", makeHeadphonesStep, [](GuideStepRig& rig) {
        rig.world.loadDefault(TW_SOURCE_DIR "/Resources");
        rig.access("undetermined");
    });
    picture("guide-headphones-many", makeHeadphonesStep, [](GuideStepRig& rig) {
        connectedScenario(rig);
        // Starts from the existing paired list when it is an array, and from an empty one
        // otherwise.
        PlistArray list = rig.store.object("agent.paired")->asArray()
                              ? *rig.store.object("agent.paired")->asArray()
                              : PlistArray{};
        // Addresses come from the current size, so each is unique: after the two saved devices
        // they end in 2, 3 and 4.
        for (const char* name : {"Desk Speaker", "Kitchen Speaker", "Run Buds"})
            list.emplace_back(PlistDictionary{{"address", "00-11-22-33-44-" + std::to_string(list.size())},
                                              {"name", name},
                                              {"connected", false}});
        rig.store.set("agent.paired", PlistValue(list));
    });
}

TEST(GuideStepPicture, Quality) {
    picture("guide-quality-default", makeQualityStep, defaultScenario);
    picture("guide-quality-connected", makeQualityStep, connectedScenario);
}

TEST(GuideStepPicture, PlayKey) {
    picture("guide-playkey-default", makePlayKeyStep, defaultScenario);
    picture("guide-playkey-requested", makePlayKeyStep, defaultScenario,
            [](GuideStepRig&, QWidget& screen) { static_cast<GuidePlayKeyStep&>(screen).requestAccess(); });
    picture("guide-playkey-connected", makePlayKeyStep, [](GuideStepRig& rig) {
        connectedScenario(rig);
        rig.store.set("agent.accessibility", true);
    });
}

} // namespace
} // namespace tw::test
