#include "App/AppDelegate.h"
#include "UI/AboutWindow.h"
#include "UI/DeviceStatusItems.h"
#include "UI/StatusMenuController.h"
#include "UI/StatusPanelView.h"
#include "Verdel/Appearance.h"
#include "Verdel/FocusRing.h"
#include "Verdel/VDKitFonts.h"
#include "Verdel/VDMenuRow.h"
#include "Verdel/VDStatusPanel.h"
#include "tests/ui/Panel/PanelRig.h"

#include <QAccessible>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

namespace tw::test {
namespace {

// The controller over started services and the simulated Mac's menu bar, its hooks and the quit recorded.
struct ControllerRig : PanelRig {
    std::vector<std::string> calls;
    std::unique_ptr<StatusMenuController> controller;

    explicit ControllerRig(Mac mac = Mac::builtIn) : PanelRig(mac) { make(); }
    ~ControllerRig() { controller.reset(); }

    void make() {
        controller = std::make_unique<StatusMenuController>(s);
        controller->openSettings = [this] { calls.push_back("settings"); };
        controller->openGuide = [this] { calls.push_back("guide"); };
        controller->refreshBattery = [this] { AppDelegate::refreshBattery(s); };
        controller->model()->quit = [this] { calls.push_back("quit"); };
    }
    StatusItem& item() { return *controller->item(); }
    PanelModel& panelModel() { return *controller->model(); }
    bool shown() const { return controller->panel() && controller->panel()->isShown(); }
    // Clicks the footer row with this title in the open panel; false when it shows no such row.
    bool footer(const QString& title) {
        auto* view = controller->panel()->window()->findChild<StatusPanelView*>();
        for (VDMenuRow* row : view->footer())
            if (row->title() == title) {
                QTest::mouseClick(row, Qt::LeftButton);
                return true;
            }
        return false;
    }
    // A press on the main item in the menu bar.
    void press(Qt::MouseButton button = Qt::LeftButton) {
        ASSERT_TRUE(agent.strip.click(StatusMenuController::autosaveName, button));
    }
};

TEST(StatusMenuController, TheItemIsTheMarkActingOnThePress) {
    ControllerRig rig;
    StatusItem& item = rig.item();
    EXPECT_EQ(item.length(), StatusItem::Length::square);
    EXPECT_EQ(item.autosaveName(), "Tonwell.main");
    auto mark = StatusImage::mark("tonwell", 16, true);
    mark.accessibilityDescription = "Tonwell";
    EXPECT_EQ(item.image(), mark);
    EXPECT_EQ(item.accessibilityLabel(), "Tonwell");
    EXPECT_EQ(item.sendActionOn(), StatusEventType::leftMouseDown | StatusEventType::rightMouseDown);
    EXPECT_TRUE(item.isVisible());
    EXPECT_EQ(rig.controller->panel(), nullptr) << "built on the first click";
    rig.press(Qt::RightButton);
    EXPECT_TRUE(rig.shown());
    EXPECT_TRUE(item.isHighlighted());
    // A screen reader announces the window by its role and title.
    QAccessibleInterface* windowAccess =
        QAccessible::queryAccessibleInterface(rig.controller->panel()->window());
    ASSERT_TRUE(windowAccess);
    EXPECT_EQ(windowAccess->role(), QAccessible::Window);
    EXPECT_EQ(windowAccess->text(QAccessible::Name), "Tonwell");
}

// A press while the panel shows closes it. The press that took the key status away (the panel closed
// already) and any press up to 0.25 s after a close do not reopen it; a later one does.
TEST(StatusMenuController, APressWhileOpenClosesAndTheNextOpensOnlyAfterAQuarterSecond) {
    struct Case {
        const char* name;
        bool closedByLosingKey;
        double wait;
        bool opens;
    };
    const std::vector<Case> cases{
        {"the closing press itself", true, 0.0, false},
        {"at 0.25 s", false, 0.25, false},
        {"after 0.25 s", false, 0.26, true},
        {"lost key, then after 0.25 s", true, 0.26, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ControllerRig rig;
        rig.press();
        ASSERT_TRUE(rig.shown());
        VDStatusPanel* panel = rig.controller->panel();
        if (c.closedByLosingKey) {
            panel->close();
        } else {
            rig.press();
            EXPECT_FALSE(rig.shown());
            EXPECT_FALSE(rig.item().isHighlighted());
        }
        rig.clock.advance(c.wait);
        rig.press();
        EXPECT_EQ(rig.shown(), c.opens);
        EXPECT_EQ(rig.controller->panel(), panel) << "built once and kept";
    }
}

// The ring follows the user's last input anywhere in the program: the panel closed with Escape and opened
// again by a click on its item in the menu bar, another window, shows no ring and looks as it first did.
TEST(StatusMenuController, APanelClosedWithEscapeAndOpenedByAClickShowsNoRing) {
    ControllerRig rig;
    QWidget* window = nullptr;
    // Opens the panel with a click on its item, past the quarter second after a close in which a click does
    // not, and makes it the active window, as the window server does.
    auto open = [&rig, &window] {
        rig.press();
        ASSERT_TRUE(rig.shown());
        window = rig.controller->panel()->window();
        QApplication::setActiveWindow(window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        ASSERT_TRUE(window->focusWidget() && window->focusWidget()->hasFocus());
        ASSERT_TRUE(FocusRing::of(window->focusWidget())) << "a control of the panel has the keyboard";
    };
    // The rows' wrapped details settle the content's height over a few layout passes.
    auto picture = [&window] {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        return window->grab().toImage();
    };
    // Opened, closed and opened again with clicks, it shows as the pointer left it.
    open();
    rig.press();
    ASSERT_FALSE(rig.shown());
    rig.clock.advance(0.26);
    open();
    QWidget* focus = window->focusWidget();
    EXPECT_FALSE(FocusRing::of(focus)->isShown());
    const QImage clicked = picture();

    QTest::keyClick(focus, Qt::Key_Escape);
    ASSERT_FALSE(rig.shown());
    rig.clock.advance(0.26);
    open();
    ASSERT_EQ(window->focusWidget(), focus);
    EXPECT_FALSE(FocusRing::of(focus)->isShown());
    EXPECT_EQ(picture(), clicked);

    // A key lights it.
    QTest::keyClick(focus, Qt::Key_Tab);
    QWidget* tabbed = QApplication::focusWidget();
    EXPECT_TRUE(tabbed && FocusRing::of(tabbed) && FocusRing::of(tabbed)->isShown());
}

// While the panel is open, exactly Command with "," opens the settings and with "q" quits; every other key
// reaches the panel. Closed, the panel has no key monitor.
TEST(StatusMenuController, KeyTable) {
    struct Case {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        std::vector<std::string> calls;
        bool staysOpen;
    };
    const std::vector<Case> cases{
        {"⌘,", Qt::Key_Comma, Qt::MetaModifier, {"settings"}, false},
        {"⌘⇧,", Qt::Key_Comma, Qt::MetaModifier | Qt::ShiftModifier, {}, true},
        {"⌘⌥,", Qt::Key_Comma, Qt::MetaModifier | Qt::AltModifier, {}, true},
        {"⌘ keypad ,", Qt::Key_Comma, Qt::MetaModifier | Qt::KeypadModifier, {}, true},
        {"⌘Q", Qt::Key_Q, Qt::MetaModifier, {"quit"}, true},
        {"q", Qt::Key_Q, Qt::NoModifier, {}, true},
        {"⌃Q", Qt::Key_Q, Qt::ControlModifier, {}, true},
        {"⌘W", Qt::Key_W, Qt::MetaModifier, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ControllerRig rig;
        rig.press();
        ASSERT_TRUE(rig.controller->keyMonitor());
        QWidget* window = rig.controller->panel()->window();
        // What passes through reaches the window after the application's filters.
        int reached = 0;
        struct Recorder : QObject {
            int& n;
            Qt::Key key;
            Recorder(int& count, Qt::Key k) : n(count), key(k) {}
            bool eventFilter(QObject*, QEvent* e) override {
                // Qt Test presses the modifier keys first; they pass through.
                n += e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == key;
                return false;
            }
        } recorder(reached, c.key);
        window->installEventFilter(&recorder);
        QTest::keyPress(window, c.key, c.modifiers);
        window->removeEventFilter(&recorder);
        EXPECT_EQ(rig.calls, c.calls);
        EXPECT_EQ(reached > 0, c.calls.empty()) << "a handled key is consumed";
        EXPECT_EQ(rig.shown(), c.staysOpen);
    }

    ControllerRig rig;
    rig.press();
    rig.press();
    EXPECT_FALSE(rig.controller->keyMonitor()) << "closing removes the monitor";
    QTest::keyPress(rig.controller->panel()->window(), Qt::Key_Comma, Qt::MetaModifier);
    EXPECT_TRUE(rig.calls.empty());
}

TEST(StatusMenuController, HidingTheItemSetsTheFlagWhichHidesItAlsoAtCreation) {
    ControllerRig rig;
    rig.press();
    rig.panelModel().hideIcon();
    EXPECT_FALSE(rig.shown());
    EXPECT_FALSE(rig.item().isVisible());
    EXPECT_TRUE(rig.settings.hideMenuIcon());
    EXPECT_FALSE(rig.agent.strip.click(StatusMenuController::autosaveName));

    // Still hidden until the flag is cleared and the rule applied.
    rig.controller->applyVisibility();
    EXPECT_FALSE(rig.item().isVisible());
    rig.settings.setHideMenuIcon(false);
    rig.controller->applyVisibility();
    EXPECT_TRUE(rig.item().isVisible());

    rig.settings.setHideMenuIcon(true);
    rig.make();
    EXPECT_FALSE(rig.item().isVisible());
}

// Each opening steps the generation once and reads the battery of the connected saved devices; a
// refresh steps it only while the panel shows.
TEST(StatusMenuController, EachOpeningAndEachRefreshWhileOpenRedrawsOnce) {
    ControllerRig rig;
    const std::string buds = "4C:87:5D:1A:22:E0";
    rig.save(buds, "Pebble Buds", "earbuds");
    rig.save("AC:80:0A:6B:41:9F", "Arc Over-Ear");
    rig.connect(buds);
    rig.world.setBattery(buds, {80, 65, 40, std::nullopt});
    PanelModel& model = rig.panelModel();

    rig.controller->refresh();
    EXPECT_EQ(model.generation(), 0);
    rig.press();
    EXPECT_EQ(model.generation(), 1);
    rig.controller->refresh();
    EXPECT_EQ(model.generation(), 2);
    rig.clock.advance(3);
    EXPECT_EQ(rig.s.battery.levels().size(), 1u);
    EXPECT_TRUE(rig.s.battery.levels().contains("4c-87-5d-1a-22-e0"));

    rig.press();
    rig.controller->refresh();
    EXPECT_EQ(model.generation(), 2);
    rig.clock.advance(1);
    rig.press();
    EXPECT_EQ(model.generation(), 3);
}

// "About Tonwell" and "Report a Problem…" close the panel and open their windows; the updates row shows
// only while an updater exists and starts the user's check.
TEST(StatusMenuController, TheFooterOpensTheAgentsOtherWindows) {
    for (bool updater : {false, true}) {
        SCOPED_TRACE(updater);
        ControllerRig rig;
        if (updater) {
            rig.agent.bundle.setInfoValue(SoftwareUpdateFramework::publicKeyKey,
                                          std::string("11qYAYKxCrfVS/7TyWQHOg7hcvPapiMlrwIaaPcHURo="));
            rig.agent.bundle.setInfoValue(SoftwareUpdateFramework::feedURLKey,
                                          std::string("https://updates.example.com/tonwell/feed.json"));
        }
        rig.press();
        ASSERT_TRUE(rig.footer("About Tonwell"));
        EXPECT_FALSE(rig.shown());
        ASSERT_TRUE(rig.controller->aboutWindow());
        EXPECT_TRUE(rig.controller->aboutWindow()->window()->isVisible());

        rig.clock.advance(1);
        rig.press();
        ASSERT_TRUE(rig.footer("Report a Problem…"));
        EXPECT_FALSE(rig.shown());
        ASSERT_EQ(rig.agent.dialogs.shown().size(), 1u);
        EXPECT_TRUE(std::holds_alternative<ReportForm>(rig.agent.dialogs.shown()[0]));

        rig.clock.advance(1);
        rig.press();
        EXPECT_EQ(rig.footer("Check for Updates…"), updater);
        const auto& calls = rig.world.softwareUpdates.calls();
        EXPECT_EQ(std::count(calls.begin(), calls.end(), sim::SimSoftwareUpdates::Call::checkForUpdates),
                  updater ? 1 : 0);
    }
}

TEST(StatusMenuController, TheModelsActionsCloseThePanelFirstAndDoNothingOnceTheControllerIsGone) {
    struct Case {
        const char* name;
        std::function<void(PanelModel&)> act;
        std::vector<std::string> calls;
    };
    const std::vector<Case> cases{
        {"close", [](PanelModel& m) { m.close(); }, {}},
        {"openSettings", [](PanelModel& m) { m.openSettings(); }, {"settings"}},
        {"openGuide", [](PanelModel& m) { m.openGuide(); }, {"guide"}},
        {"hideIcon", [](PanelModel& m) { m.hideIcon(); }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ControllerRig rig;
        rig.press();
        c.act(rig.panelModel());
        EXPECT_FALSE(rig.shown());
        EXPECT_EQ(rig.calls, c.calls);

        rig.settings.setHideMenuIcon(false);
        rig.calls.clear();
        std::shared_ptr<PanelModel> model = rig.controller->model();
        rig.controller.reset();
        EXPECT_FALSE(rig.agent.strip.item(StatusMenuController::autosaveName)) << "the item left the bar";
        c.act(*model);
        EXPECT_TRUE(rig.calls.empty());
        EXPECT_FALSE(rig.settings.hideMenuIcon());
    }
}

// The right end of the menu bar with the panel open under the main item, beside the device items, in
// light above dark: build/pictures/panel-open-under-main-item.png.
TEST(StatusMenuControllerPictures, ThePanelOpenUnderTheMainItem) {
    VDKitFonts::registerFonts(TW_SOURCE_DIR "/Resources");
    ControllerRig rig(PanelRig::Mac::defaultScenario);
    rig.save("4C:87:5D:1A:22:E0", "Pebble Buds", "earbuds");
    rig.save("AC:80:0A:6B:41:9F", "Arc Over-Ear");
    rig.connect("4C:87:5D:1A:22:E0");
    rig.battery("4C:87:5D:1A:22:E0", {80, 65, 40, std::nullopt});
    DeviceStatusItems items(rig.s);
    items.refresh();
    rig.press();
    ASSERT_TRUE(rig.shown());
    // The rows' wrapped details settle the content's height over a few layout passes.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);

    QWidget* strip = rig.agent.strip.window();
    QWidget* panel = rig.controller->panel()->window();
    const QRect placed = panel->geometry();
    const auto main = *rig.item().screenRect();
    EXPECT_EQ(placed.top(), main.bottom() + 6);
    // Centred under the item as far as the screen's edge allows.
    EXPECT_LE(placed.left(), main.x);
    EXPECT_GE(placed.right(), main.x + main.width - 1);

    int left = placed.left();
    for (const auto& item : rig.agent.strip.items())
        if (auto rect = item->screenRect())
            left = std::min(left, rect->x);
    const QRect area(left - 24, 0, strip->width() - (left - 24), placed.bottom() + 24);
    const int scale = 2;
    QImage sheet(QSize(area.width(), area.height() * 2) * scale, QImage::Format_ARGB32_Premultiplied);
    sheet.setDevicePixelRatio(scale);
    QPainter painter(&sheet);
    const AppearanceName looks[] = {AppearanceName::light, AppearanceName::dark};
    for (int i = 0; i < 2; ++i) {
        const QPoint origin(0, i * area.height());
        painter.fillRect(QRect(origin, area.size()),
                         isDark(looks[i]) ? QColor(40, 44, 52) : QColor(214, 218, 224));
        Appearance::set(strip, looks[i]);
        Appearance::set(panel, looks[i]);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        strip->render(&painter, origin, QRegion(QRect(area.left(), 0, area.width(), strip->height())));
        panel->render(&painter, origin + placed.topLeft() - area.topLeft(), QRegion(), QWidget::DrawChildren);
    }
    painter.end();
    Appearance::set(strip, std::nullopt);
    Appearance::set(panel, std::nullopt);
    QDir().mkpath(TW_BINARY_DIR "/pictures");
    EXPECT_TRUE(sheet.save(TW_BINARY_DIR "/pictures/panel-open-under-main-item.png"));
}

} // namespace
} // namespace tw::test
