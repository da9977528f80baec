/*
 * Tests the status panel's content view: the order of its sections, its footer rows and their
 * callbacks, the More menu, that redraws keep their widgets, saved pictures of sample scenes, and
 * what a screen reader meets. ViewRig extends PanelRig and points every model callback at a shared
 * `calls` log, so each test compares the sequence of names that was recorded. Tests change rig
 * state and then call step() so the view picks up the change. The scene list feeds both the
 * picture test and the accessibility test. In both, prepareScene runs before a scene's own setUp.
 */
#include "UI/ActionItem.h"
#include "UI/AppVolumeSection.h"
#include "UI/DevicesSection.h"
#include "UI/MediaKeysRow.h"
#include "UI/MusicQualityRow.h"
#include "UI/StatusPanelView.h"
#include "Verdel/VDIconButton.h"
#include "Verdel/VDKitFonts.h"
#include "Verdel/VDMenuRow.h"
#include "Verdel/VDStatusPanel.h"
#include "tests/ui/Panel/PanelRig.h"
#include "tests/ui/ScreenReader.h"
#include "tests/ui/Verdel/KitRig.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QPainter>
#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>
#include <map>

namespace tw::test {
namespace {

// The view is built only by make(), so a test can change the model or the world before the first
// layout.
struct ViewRig : PanelRig {
    std::vector<std::string> calls;
    std::unique_ptr<StatusPanelView> view;

    // Every callback captures `this`, so the rig has to stay where it is while the model can still
    // call back.
    explicit ViewRig(Mac mac = Mac::builtIn) : PanelRig(mac) {
        model.close = [this] { calls.push_back("close"); };
        model.openSettings = [this] { calls.push_back("openSettings"); };
        model.openGuide = [this] { calls.push_back("openGuide"); };
        model.hideIcon = [this] { calls.push_back("hideIcon"); };
        model.showAbout = [this] { calls.push_back("about"); };
        model.showReport = [this] { calls.push_back("report"); };
        model.quit = [this] { calls.push_back("quit"); };
    }
    // Replaces any earlier view, so a reference from an earlier make() dangles afterwards. The
    // view is sized to its hint before it is shown, so the width tests see the layout's own
    // choice.
    StatusPanelView& make() {
        view = std::make_unique<StatusPanelView>(model);
        view->resize(view->sizeHint());
        view->show();
        settle();
        return *view;
    }
    // Each pass flushes posted layout requests and then resizes to the new hint. A hint that grows
    // after a child lays out is caught on a later pass. The count of three is fixed; the loop does
    // not stop when the size settles.
    void settle() {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            view->resize(view->sizeHint());
        }
    }
    // Installs an updater whose getter reads `automaticUpdates` and whose setter logs "automatic
    // on" or "automatic off" before storing the value. A menu toggle can therefore be checked
    // through the log and through the flag.
    void withUpdater(bool automatic) {
        automaticUpdates = automatic;
        model.updater =
            PanelUpdater{[this] { calls.push_back("checkForUpdates"); }, [this] { return automaticUpdates; },
                         [this](bool on) {
                             calls.push_back(on ? "automatic on" : "automatic off");
                             automaticUpdates = on;
                         }};
    }
    // Read and written only through the updater's closures and by the tests.
    bool automaticUpdates = false;
};

// Joins each row's title to its shortcut with a space, for example "Quit Tonwell" with "⌘Q" gives
// "Quit Tonwell ⌘Q". Rows without a shortcut keep their bare title.
QStringList footerTitles(const StatusPanelView& view) {
    QStringList titles;
    for (VDMenuRow* row : view.footer())
        titles << row->title() + (row->shortcut() ? " " + *row->shortcut() : "");
    return titles;
}

// Separators become "---" and checked actions gain " ✓", so one list shows both order and check
// state.
QStringList menuTitles(const QMenu& menu) {
    QStringList out;
    for (QAction* action : menu.actions())
        out << (action->isSeparator() ? "---"
                                      : plainMenuText(action->text()) + (action->isChecked() ? " ✓" : ""));
    return out;
}

TEST(StatusPanelView, HeaderSectionsAndFooterInOrder) {
    ViewRig rig;
    StatusPanelView& view = rig.make();
    EXPECT_EQ(view.width(), 300);
    EXPECT_EQ(view.moreButton()->accessibleName(), "More options");
    EXPECT_EQ(view.moreButton()->buttonSize(), 24);
    EXPECT_EQ(view.moreButton()->glyph(), GlyphName::dots);

    QStringList kinds;
    // Walks only the top-level layout items, so widgets nested inside a section are not counted.
    for (int i = 0; i < view.layout()->count(); ++i) {
        QWidget* w = view.layout()->itemAt(i)->widget();
        const QString kind = qobject_cast<VDPanelHeader*>(w)      ? "header"
                             : qobject_cast<DevicesSection*>(w)   ? "devices"
                             : qobject_cast<VDPanelSeparator*>(w) ? "separator"
                             : qobject_cast<MusicQualityRow*>(w)  ? "music"
                             : qobject_cast<MediaKeysRow*>(w)     ? "media keys"
                             : qobject_cast<AppVolumeSection*>(w) ? "app volume"
                             : qobject_cast<VDMenuRow*>(w)        ? "footer"
                                                                  : "other";
        // A kind is skipped only when it is "footer" and equals the previous kind, so the five
        // footer rows collapse into a single "footer" while every separator still counts.
        if (kinds.isEmpty() || kinds.last() != kind || kind != "footer")
            kinds << kind;
    }
    EXPECT_EQ(kinds, QStringList({"header", "devices", "separator", "music", "media keys", "separator",
                                  "app volume", "separator", "footer"}));
    // findChild returns the first match, so these checks also pin the accessor to that child.
    EXPECT_EQ(view.mediaKeys(), view.findChild<MediaKeysRow*>());
    EXPECT_EQ(view.appVolume(), view.findChild<AppVolumeSection*>());
    EXPECT_EQ(footerTitles(view), QStringList({"Settings… ⌘,", "Welcome Guide…", "About Tonwell",
                                               "Report a Problem…", "Quit Tonwell ⌘Q"}));
}

// The updater is added after make(), so the footer must rebuild on the next step() rather than
// only at construction.
TEST(StatusPanelView, TheFooterShowsTheUpdatesRowOnlyWhileAnUpdaterExists) {
    ViewRig rig;
    StatusPanelView& view = rig.make();
    rig.withUpdater(false);
    rig.step();
    EXPECT_EQ(footerTitles(view),
              QStringList({"Settings… ⌘,", "Welcome Guide…", "About Tonwell", "Check for Updates…",
                           "Report a Problem…", "Quit Tonwell ⌘Q"}));
    // Once the updater is reset, the next step drops the updates row and the footer returns to
    // five rows.
    rig.model.updater.reset();
    rig.step();
    EXPECT_EQ(view.footer().size(), 5);
}

// Each case uses a fresh rig, so `calls` holds only that click's callbacks. Rows that open another
// window log "close" first. Settings, Guide and Quit do not.
TEST(StatusPanelView, FooterActions) {
    struct Case {
        QString title;
        std::vector<std::string> calls;
    };
    const std::vector<Case> cases{
        {"Settings…", {"openSettings"}},
        {"Welcome Guide…", {"openGuide"}},
        {"About Tonwell", {"close", "about"}},
        {"Check for Updates…", {"close", "checkForUpdates"}},
        {"Report a Problem…", {"close", "report"}},
        {"Quit Tonwell", {"quit"}}, // without closing the panel first
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        ViewRig rig;
        rig.withUpdater(false);
        StatusPanelView& view = rig.make();
        // The row titles exclude shortcuts, so "Quit Tonwell" matches the row drawn as "Quit
        // Tonwell ⌘Q".
        for (VDMenuRow* row : view.footer())
            if (row->title() == c.title)
                QTest::mouseClick(row, Qt::LeftButton);
        EXPECT_EQ(rig.calls, c.calls);
    }
}

TEST(StatusPanelView, TheMoreMenuShowsTheLoginItemAndTheUpdatersSetting) {
    struct Case {
        LoginItemStatus status;
        QString loginTitle;
        Qt::CheckState state;
        std::vector<sim::SimLoginItem::Call> chosen;
    };
    using Call = sim::SimLoginItem::Call;
    const std::vector<Case> cases{
        {LoginItemStatus::notRegistered, "Start at Login", Qt::Unchecked, {Call::registerItem}},
        {LoginItemStatus::enabled, "Start at Login", Qt::Checked, {Call::unregisterItem}},
        // Waiting for approval: mixed, and choosing it turns the item off.
        {LoginItemStatus::requiresApproval, "Start at Login", Qt::PartiallyChecked, {Call::unregisterItem}},
    };
    for (const Case& c : cases) {
        ViewRig rig;
        StatusPanelView& view = rig.make();
        // The status is set after make(), so the menu must read the login item when it is filled,
        // not when the view is built.
        rig.world.loginItem.setStatus(c.status);
        QMenu menu;
        view.fillMoreMenu(menu);
        // mid(1) skips the login action. With no updater, only a separator and the hide item
        // follow it.
        EXPECT_EQ(menuTitles(menu).mid(1), QStringList({"---", "Hide This Menu Item"}));
        ASSERT_EQ(menu.actions()[0]->text(), c.loginTitle);
        EXPECT_EQ(menu.actions()[0]->isChecked(), c.state == Qt::Checked);
        // QAction's checked flag is true only for Qt::Checked. The three-state value, including
        // PartiallyChecked, lives on the ActionItem.
        EXPECT_EQ(static_cast<ActionItem*>(menu.actions()[0])->state(), c.state);
        menu.actions()[0]->trigger();
        EXPECT_EQ(rig.world.loginItem.calls(), c.chosen);
    }

    // With an updater, its setting sits second, so the hide item moves to index 3.
    ViewRig rig;
    StatusPanelView& view = rig.make();
    rig.withUpdater(true);
    QMenu menu;
    view.fillMoreMenu(menu);
    EXPECT_EQ(menuTitles(menu), QStringList({"Start at Login", "Install Updates Automatically ✓", "---",
                                             "Hide This Menu Item"}));
    // The updater starts on, so triggering the setting turns it off and logs "automatic off".
    menu.actions()[1]->trigger();
    EXPECT_FALSE(rig.automaticUpdates);
    EXPECT_EQ(menu.actions()[3]->toolTip(),
              plainToolTip("Open Tonwell again from Applications to bring it back."));
    menu.actions()[3]->trigger();
    EXPECT_EQ(rig.calls, (std::vector<std::string>{"automatic off", "hideIcon"}));

    // The header's button opens it at the pointer.
    QTest::mouseClick(view.moreButton(), Qt::LeftButton, {}, QPoint(12, 12));
    // The popup comes from the header button, not from `menu`, so its four actions show that it is
    // filled the same way.
    auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_TRUE(popup);
    EXPECT_EQ(popup->actions().size(), 4);
    popup->close();
}

// Compares the pointers of every child widget before and after the connection changes the device's
// state. An equal list means no row was destroyed and recreated, only updated in place.
TEST(StatusPanelView, ARedrawRebuildsNoUnchangedRow) {
    ViewRig rig;
    rig.save("4C:87:5D:1A:22:E0", "Pebble Buds", "earbuds");
    StatusPanelView& view = rig.make();
    const QList<QWidget*> before = view.findChildren<QWidget*>();
    rig.connect("4C:87:5D:1A:22:E0");
    rig.step();
    rig.step();
    EXPECT_EQ(view.findChildren<QWidget*>(), before);
}

// Scenes of the panel for people to look at, in light and dark: the panel in its kit chrome, dropped
// down under its menu-bar button, on a desktop.
struct Scene {
    // Used in the picture file name and in SCOPED_TRACE output.
    const char* name;
    // Runs after prepareScene, so it changes the default scenario rather than an empty Mac.
    std::function<void(ViewRig&)> setUp;
};

// The default scenario as the scenes show it: both headphones saved, the buds connected with their
// batteries read, the media keys and the app volumes running and the browser playing.
void prepareScene(ViewRig& rig) {
    rig.save("4C:87:5D:1A:22:E0", "Pebble Buds", "earbuds");
    rig.save("AC:80:0A:6B:41:9F", "Arc Over-Ear");
    // As the agent starts them; the scenario's browser plays from its 20th second.
    rig.s.mediaKeys.start();
    rig.s.volume.start();
    // Twenty-one seconds passes the browser's start at the 20th second, so it is playing when the
    // scene is drawn.
    rig.clock.advance(21);
    rig.connect("4C:87:5D:1A:22:E0");
    // The fourth battery value is missing, so the scene shows a device with one reading absent.
    rig.battery("4C:87:5D:1A:22:E0", {80, 65, 40, std::nullopt});
}

// For each appearance, it builds a fresh rig and scene, opens the panel under a fixed button, and
// renders the window onto a plain backdrop at device pixel ratio 2.
void savePictures(const Scene& scene) {
    // Fonts come from the built app bundle, so the pictures use the kit's typefaces rather than
    // the system fallback.
    VDKitFonts::registerFonts(TW_BINARY_DIR "/Tonwell.app/Contents/Resources");
    for (AppearanceName appearance : {AppearanceName::light, AppearanceName::dark}) {
        ViewRig rig(PanelRig::Mac::defaultScenario);
        prepareScene(rig);
        scene.setUp(rig);

        auto* view = new StatusPanelView(rig.model);
        VDStatusPanel panel(view, rig.clock);
        Appearance::set(panel.window(), appearance);
        // A fixed rectangle stands in for the menu-bar button, so the panel opens at the same spot
        // in every picture.
        VDFixedStatusButton button(QRect(400, 0, 24, 24));
        panel.open(&button);
        rig.step();
        // Processing all events, not just layout requests, lets deferred work from open() and
        // step() reach the window before it is rendered.
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QCoreApplication::processEvents();
        }
        const QRect window = panel.window()->geometry();
        constexpr int margin = 24;
        // The logical size is the window plus a 24-pixel margin on each side, doubled for the
        // ratio. A 300×500 window gives a 696×1096-pixel image.
        QImage image((window.size() + QSize(2 * margin, 2 * margin)) * 2,
                     QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2);
        image.fill(isDark(appearance) ? QColor(40, 44, 52) : QColor(214, 218, 224));
        QPainter painter(&image);
        // QWidget::DrawChildren without DrawWindowBackground leaves the backdrop colour showing
        // wherever the window itself draws nothing.
        panel.window()->render(&painter, QPoint(margin, margin), QRegion(), QWidget::DrawChildren);
        painter.end();
        QDir().mkpath(TW_BINARY_DIR "/pictures");
        const QString file =
            QString(TW_BINARY_DIR "/pictures/panel-%1-%2.png").arg(scene.name, rawValue(appearance));
        ASSERT_TRUE(image.save(file));
        // Every section fits: the window is as tall as the view asks at its width.
        EXPECT_EQ(view->width(), 300);
        // Height is compared with GE, so a window taller than the layout needs still passes; only
        // a clipped section fails.
        EXPECT_GE(view->height(), view->layout()->totalHeightForWidth(300));
    }
}

// The default scenario, a call, a fight over the input and each permission missing.
std::vector<Scene> scenes() {
    return {
        {"default", [](ViewRig&) {}},
        {"call",
         [](ViewRig& r) {
             r.world.setRecording(r.world.launchApp("us.zoom.xos"), true);
             r.clock.advance(1);
         }},
        {"fighting",
         [](ViewRig& r) {
             r.world.audio.insistOnDefaultInput(*r.world.audio.deviceID("4c-87-5d-1a-22-e0:input"), 0.05);
             r.clock.advance(6);
         }},
        {"pin-refused",
         [](ViewRig& r) {
             r.world.audio.refuseWrite(kAudioObjectSystemObject, AudioSelector::defaultInputDevice);
             r.world.audio.setDefaultInput(*r.world.audio.deviceID("4c-87-5d-1a-22-e0:input"));
             r.clock.advance(1);
             EXPECT_EQ(r.s.pinner.status().kind, InputPinner::Status::Case::refused);
         }},
        {"accessibility-missing",
         [](ViewRig& r) {
             // Without Accessibility trust, enabling media keys leaves the media-keys row
             // reporting the missing permission.
             r.world.accessibility.setTrusted(false);
             r.settings.setMediaKeysEnabled(true);
             r.clock.advance(1.5);
         }},
        {"app-volume-permission-missing",
         [](ViewRig& r) {
             // A lowered browser whose volume tap hears only silence.
             r.world.audio.setRecordingPermission(false);
             // The gain is set below one so the app is treated as lowered, with no recording
             // permission behind it.
             r.s.volume.setGain("com.fernway.browser", 0.45f);
             r.clock.advance(6);
             EXPECT_EQ(r.s.volume.problem().kind, AppVolumeController::Problem::Kind::needsPermission);
         }},
    };
}

// Only checks that each picture saves and that the sections fit. The images themselves are not
// compared.
TEST(StatusPanelPictures, DefaultCallFightAndMissingPermissions) {
    for (const Scene& scene : scenes()) {
        SCOPED_TRACE(scene.name);
        savePictures(scene);
    }
}

// What a screen reader meets in the panel: every element shown, depth first.
struct Element {
    QAccessible::Role role;
    QString name;
    QObject* object;
};

// Depth first. An invisible element is skipped together with its whole subtree, and a null
// interface ends that branch.
void collect(QAccessibleInterface* element, QList<Element>& out) {
    if (!element || element->state().invisible)
        return;
    out << Element{element->role(), element->text(QAccessible::Name), element->object()};
    for (int i = 0; i < element->childCount(); ++i)
        collect(element->child(i), out);
}

QList<Element> shownElements(QWidget* root) {
    QList<Element> out;
    collect(QAccessible::queryAccessibleInterface(root), out);
    return out;
}

// The lines of the static texts among `elements`.
QStringList staticLines(const QList<Element>& elements) {
    QStringList lines;
    for (const Element& element : elements)
        if (element.role == QAccessible::StaticText)
            lines << element.name.split('\n');
    return lines;
}

// Every widget of the panel that draws words, as a screen reader must read it: a static text named by them.
void expectEveryTextStatic(QWidget& view, const QList<Element>& shown) {
    // findChildren searches recursively, so labels inside nested sections are checked as well.
    for (QWidget* widget : view.findChildren<QWidget*>()) {
        QString words;
        if (auto* label = qobject_cast<QLabel*>(widget))
            words = label->text();
        else if (auto* wrapped = qobject_cast<WrappedText*>(widget))
            words = wrapped->text();
        else
            continue;
        // Visibility is checked after the type, so hidden texts are not required to appear among
        // the shown elements.
        if (!widget->isVisible())
            continue;
        SCOPED_TRACE(words.toStdString());
        // Matching is by object pointer, not by words, so two labels with the same text cannot
        // stand in for each other.
        auto found = std::find_if(shown.begin(), shown.end(),
                                  [&](const Element& element) { return element.object == widget; });
        ASSERT_NE(found, shown.end());
        EXPECT_EQ(found->role, QAccessible::StaticText);
        EXPECT_EQ(found->name.toStdString(), words.toStdString());
    }
}

// A screen reader meets every text the panel draws as static text with its words: the details of the rows
// (both lines of the music-quality row's), the captions, the app names and volumes, the note of an empty
// app list.
TEST(StatusPanelAccessibility, EveryTextThePanelDrawsIsAStaticTextWithItsWords) {
    // Lines each scene must be read with.
    const std::map<std::string, QStringList> read{
        {"default", {"Connected", "Pebble Buds: 48 kHz, full quality"}},
        {"call", {"In a call: headphone mic allowed", "Pebble Buds: 48 kHz, full quality"}},
        {"fighting", {"Another app keeps switching the mic"}},
        {"pin-refused", {"Could not switch the mic to MacBook Pro Microphone"}},
        {"accessibility-missing", {"Needs Accessibility to read the keys"}},
        {"app-volume-permission-missing",
         {"macOS asks for it to change one app's volume. Nothing is recorded."}},
    };
    // Each scene gets a fresh rig with the default scenario, so no scene's changes reach the next.
    for (const Scene& scene : scenes()) {
        SCOPED_TRACE(scene.name);
        ViewRig rig(PanelRig::Mac::defaultScenario);
        prepareScene(rig);
        scene.setUp(rig);
        StatusPanelView& view = rig.make();
        const QList<Element> shown = shownElements(&view);
        expectEveryTextStatic(view, shown);
        const QStringList lines = staticLines(shown);
        for (const QString& line : read.at(scene.name))
            EXPECT_TRUE(lines.contains(line)) << line.toStdString();
    }

    // Pinning off on a Mac where nothing plays.
    ViewRig rig;
    // Pinning off, with the clock advanced, shows the pinning-off detail and, with nothing
    // playing, the empty app list's note.
    rig.settings.setPinInput(false);
    rig.clock.advance(1);
    StatusPanelView& view = rig.make();
    const QList<Element> shown = shownElements(&view);
    expectEveryTextStatic(view, shown);
    const QStringList lines = staticLines(shown);
    for (const char* line :
         {"Off: apps may switch your headphones to call quality", "Apps appear here when they play sound."})
        EXPECT_TRUE(lines.contains(line)) << line;
}

// While the panel shows, a screen reader hears a text whose words change, with the new words, once; a
// redraw that changes nothing says nothing.
TEST(StatusPanelAccessibility, AChangedTextIsAnnouncedWithItsNewWords) {
    struct Case {
        const char* name;
        std::function<void(ViewRig&)> change;
        std::function<PanelRow*(StatusPanelView&)> row;
        std::string heard;
    };
    const std::vector<Case> cases{
        {"pinning off", [](ViewRig& r) { r.settings.setPinInput(false); },
         [](StatusPanelView& v) -> PanelRow* { return v.findChild<MusicQualityRow*>(); },
         "Off: apps may switch your headphones to call quality\nPebble Buds: 48 kHz, full quality"},
        {"media keys without Accessibility",
         [](ViewRig& r) {
             r.world.accessibility.setTrusted(false);
             r.settings.setMediaKeysEnabled(true);
         },
         [](StatusPanelView& v) -> PanelRow* { return v.mediaKeys(); },
         "Needs Accessibility to read the keys"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ViewRig rig(PanelRig::Mac::defaultScenario);
        prepareScene(rig);
        StatusPanelView& view = rig.make();
        // The reader starts after make(), so it hears only changes from here on. The first step
        // must announce nothing.
        ScreenReader reader;
        rig.step();
        EXPECT_EQ(reader.namesChanged(), std::vector<std::string>()) << "nothing changed";

        c.change(rig);
        // A second and a half is given for the change to take effect before the step that redraws.
        rig.clock.advance(1.5);
        rig.step();
        // The announcement must carry the row's new words exactly once, and must match what the
        // row now shows as its detail.
        EXPECT_EQ(reader.namesChanged(c.row(view)->detailText()), std::vector<std::string>{c.heard});
    }
}

} // namespace
} // namespace tw::test
