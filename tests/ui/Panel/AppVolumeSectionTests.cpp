/*
 * Tests the panel's per-app volume rows and the section that lists them, driven through PanelRig's
 * model and simulated world. VolumeRig installs two apps, starts the volume service and builds the
 * section only when a test asks for it, after its setup is done; rows are then looked up by bundle
 * identifier. The tests cover how a slider value is snapped, saved and shown as a percent, and
 * muting. They also cover a row held mid-drag surviving redraws, a row that leaves and returns,
 * names, icons and the silent colour, and the empty-list, permission and failure rows.
 */
#include "UI/AppVolumeSection.h"
#include "Verdel/KitText.h"
#include "Verdel/VDDisc.h"
#include "Verdel/VDIconButton.h"
#include "Verdel/VDSlider.h"
#include "tests/support/TempDir.h"
#include "tests/ui/Panel/PanelRig.h"

#include <QAccessible>
#include <QImage>
#include <QTest>
#include <fstream>
#include <gtest/gtest.h>

namespace tw::test {
namespace {

const std::string kMusic = "com.apple.Music";
const std::string kRadio = "com.example.radio";

struct VolumeRig : PanelRig {
    std::vector<std::string> calls;
    std::unique_ptr<AppVolumeSection> section;

    VolumeRig() {
        // Records the close call, so a test can see that a row action closes the panel.
        model.close = [this] { calls.push_back("close"); };
        install(kMusic, "Music");
        install(kRadio, "Radio");
        s.volume.start();
    }
    void install(const std::string& id, const std::string& name,
                 std::optional<std::filesystem::path> icon = std::nullopt) {
        world.workspace.install({id, name, "/Applications/" + name + ".app", std::move(icon)});
    }
    // The three seconds of virtual time let the playing state reach the volume service before the
    // test builds or steps the section.
    ProcessID play(const std::string& id) {
        const ProcessID pid = world.launchApp(id);
        world.setPlaying(pid, true);
        clock.advance(3);
        return pid;
    }
    // Reads, changes and writes back the whole map, so entries already saved for other apps are
    // kept.
    void saveVolume(const std::string& id, float gain, bool muted = false) {
        auto volumes = settings.appVolumes();
        volumes[id] = {gain, muted};
        settings.setAppVolumes(volumes);
    }
    // The section is given width 284 and the height it asks for. Posted layout requests are sent
    // at once, so rows have their geometry before a test measures them.
    AppVolumeSection& make() {
        section = std::make_unique<AppVolumeSection>(model);
        section->resize(284, section->sizeHint().height());
        section->show();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        return *section;
    }
    // Throws instead of returning null, so a missing row fails the test at the lookup rather than
    // at a later dereference.
    AppVolumeRow& row(const std::string& id) {
        AppVolumeRow* found = section->row(QString::fromStdString(id));
        if (!found)
            throw std::runtime_error("no row for " + id);
        return *found;
    }
};

TEST(AppVolumeRow, SnappingAndPercentOnBothPaths) {
    struct Case {
        double moved;
        // None: no entry saved (an unchanged, unmuted app is never stored).
        std::optional<float> saved;
        QString percent;
    };
    // 0.971 lies above 0.97, is kept as 1.0 and, like an untouched app, is not stored; it shows
    // 100 %. The case 0.145 shows 15 % and 0.004 shows 0 %, so percents round half up on the
    // decimal value.
    const std::vector<Case> cases{
        {0.971, std::nullopt, "100 %"}, // above 0.97: kept as 1.0
        {1.0, std::nullopt, "100 %"},
        {0.97, 0.97f, "97 %"},
        {0.5, 0.5f, "50 %"},
        {0.145, 0.145f, "15 %"},
        {0.005, 0.005f, "1 %"}, // the saved Float is a hair below 0.005: read
                                // as the decimal it stands for
        {0.004, 0.004f, "0 %"},
        {0.0, 0.0f, "0 %"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.moved);
        VolumeRig rig;
        rig.play(kMusic);
        AppVolumeSection& section = rig.make();
        AppVolumeRow& dragged = rig.row(kMusic);
        // A drag writes through the slider's signal, each movement on its own.
        emit dragged.slider()->valueChanged(0.3);
        emit dragged.slider()->valueChanged(c.moved);

        const auto volumes = rig.settings.appVolumes();
        if (c.saved) {
            ASSERT_TRUE(volumes.contains(kMusic));
            EXPECT_EQ(volumes.at(kMusic).gain, *c.saved);
        } else {
            EXPECT_FALSE(volumes.contains(kMusic));
        }
        // kept() is the same snapping rule, applied here to the value the slider shows.
        EXPECT_EQ(dragged.slider()->value(), AppVolumeRow::kept(c.moved));
        EXPECT_EQ(dragged.percentText()->text(), c.percent) << "dragging";

        // A redraw keeps the row and what it shows.
        rig.step();
        EXPECT_EQ(section.row(QString::fromStdString(kMusic)), &dragged);
        EXPECT_EQ(dragged.percentText()->text(), c.percent) << "after a redraw";

        // A row built from the saved settings shows the same.
        AppVolumeRow rebuilt(rig.model, QString::fromStdString(kMusic));
        EXPECT_FALSE(rebuilt.gain());
        EXPECT_EQ(rebuilt.percentText()->text(), c.percent) << "rebuilt";
        EXPECT_EQ(float(rebuilt.slider()->value()), c.saved.value_or(1.0f));
    }
}

// A float's percent is taken from the decimal it stands for: 0.005f gives 1 while 0.0049f gives 0.
// NaN and negative values give 0, and anything above 1 gives 100.
TEST(AppVolumeRow, PercentOfASavedGain) {
    EXPECT_EQ(AppVolumeRow::percent(0.005f), 1);
    EXPECT_EQ(AppVolumeRow::percent(0.0049f), 0);
    EXPECT_EQ(AppVolumeRow::percent(0.015f), 2);
    EXPECT_EQ(AppVolumeRow::percent(0.999f), 100);
    EXPECT_EQ(AppVolumeRow::percent(1.0f), 100);
    EXPECT_EQ(AppVolumeRow::percent(1e-6f), 0);
    // Values no slider writes, read from a damaged settings file.
    EXPECT_EQ(AppVolumeRow::percent(std::numeric_limits<float>::quiet_NaN()), 0);
    EXPECT_EQ(AppVolumeRow::percent(-3.0f), 0);
    EXPECT_EQ(AppVolumeRow::percent(7.5f), 100);
}

TEST(AppVolumeRow, MuteShowsOffKeepsTheSliderAndUnmuteRestoresTheGain) {
    VolumeRig rig;
    rig.saveVolume(kMusic, 0.4f);
    rig.play(kMusic);
    rig.make();
    AppVolumeRow& row = rig.row(kMusic);
    EXPECT_EQ(row.muteButton()->glyph(), GlyphName::volume);
    EXPECT_EQ(row.muteButton()->accessibleName(), "Mute Music");
    EXPECT_EQ(row.slider()->accessibleName(), "Volume of Music");

    // Muting stores the flag with the gain untouched and disables the slider at 0.4. After a
    // second of virtual time, the service runs a mute tap for the app.
    QTest::mouseClick(row.muteButton(), Qt::LeftButton);
    EXPECT_EQ(rig.settings.appVolumes().at(kMusic), (AppVolumeSetting{0.4f, true}));
    EXPECT_EQ(row.percentText()->text(), "Off");
    EXPECT_FALSE(row.slider()->isEnabled());
    EXPECT_EQ(float(row.slider()->value()), 0.4f);
    EXPECT_EQ(row.muteButton()->glyph(), GlyphName::mute);
    EXPECT_EQ(row.muteButton()->accessibleName(), "Unmute Music");
    rig.clock.advance(1);
    EXPECT_EQ(rig.s.volume.activeTaps(), (std::map<std::string, std::string>{{kMusic, "mute"}}));

    // Unmuting clears only the flag, so the 40 % display and the enabled slider come back.
    QTest::mouseClick(row.muteButton(), Qt::LeftButton);
    EXPECT_EQ(rig.settings.appVolumes().at(kMusic), (AppVolumeSetting{0.4f, false}));
    EXPECT_EQ(row.percentText()->text(), "40 %");
    EXPECT_TRUE(row.slider()->isEnabled());
    EXPECT_EQ(row.muteButton()->glyph(), GlyphName::volume);
}

TEST(AppVolumeSection, ARowHeldMidDragSurvivesRedrawsAndNewApps) {
    VolumeRig rig;
    rig.play(kRadio);
    AppVolumeSection& section = rig.make();
    AppVolumeRow* held = &rig.row(kRadio);
    VDSlider* slider = held->slider();
    // The press at a quarter of the width and the move to a third start a drag below the middle;
    // the mouse stays held while the section redraws.
    QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(slider->width() / 4, VDSlider::height / 2));
    QTest::mouseMove(slider, QPoint(slider->width() / 3, VDSlider::height / 2));
    ASSERT_TRUE(slider->dragging());
    const double chosen = slider->value();
    ASSERT_LT(chosen, 0.5);

    // Music starts to play: it sorts before Radio and gets a row of its own; the panel redraws twice.
    rig.play(kMusic);
    // After two steps, the row, its slider and its chosen value are still the same objects and
    // number. The row keys are in identifier order, so Music comes before Radio.
    rig.step();
    rig.step();
    EXPECT_EQ(section.rows().keys(), QStringList({"com.apple.Music", "com.example.radio"}));
    EXPECT_EQ(&rig.row(kRadio), held);
    EXPECT_EQ(held->slider(), slider);
    EXPECT_TRUE(slider->dragging());
    EXPECT_EQ(held->gain(), chosen);
    EXPECT_EQ(slider->value(), chosen);

    // Releasing past the middle ends the drag; only then is the higher gain checked against the
    // saved entry, as a float.
    QTest::mouseMove(slider, QPoint(slider->width() / 2, VDSlider::height / 2));
    QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(slider->width() / 2, VDSlider::height / 2));
    EXPECT_FALSE(slider->dragging());
    EXPECT_GT(*held->gain(), chosen);
    EXPECT_EQ(rig.settings.appVolumes().at(kRadio).gain, float(*held->gain()));
}

TEST(AppVolumeSection, ARowThatLeavesAndComesBackStartsAfresh) {
    VolumeRig rig;
    rig.play(kRadio);
    AppVolumeSection& section = rig.make();
    emit rig.row(kRadio).slider()->valueChanged(0.6);
    ASSERT_TRUE(rig.row(kRadio).gain());
    // Saved apps stay listed while they run; quitting takes the row away.
    rig.world.quitApp(kRadio);
    rig.clock.advance(20);
    rig.step();
    EXPECT_FALSE(section.row(QString::fromStdString(kRadio)));
    rig.play(kRadio);
    rig.step();
    // The returning row holds no gain of its own, yet it shows the 60 % saved before the quit:
    // leaving drops the row's state but keeps the setting.
    EXPECT_FALSE(rig.row(kRadio).gain());
    EXPECT_EQ(rig.row(kRadio).percentText()->text(), "60 %");
}

TEST(AppVolumeSection, NamesIconsAndPlaying) {
    TempDir dir;
    const std::filesystem::path icon = dir.path() / "tune.png";
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(QString::fromStdString(icon.string())));
    const std::filesystem::path notAnImage = dir.path() / "broken.png";
    // The file has a .png name but text content, so loading it as an icon fails.
    std::ofstream(notAnImage) << "no image";

    const std::string markup = "com.example.markup";
    const std::string longName = "com.example.long";
    const std::string broken = "com.example.broken";
    VolumeRig rig;
    rig.install(markup, "<b>Tune & Co</b>", icon);
    rig.install(longName, "A Very Long Application Name That Does Not Fit", std::nullopt);
    rig.install(broken, "Broken Icon", notAnImage);
    rig.play(markup);
    rig.play(longName);
    rig.play(broken);
    // Played a moment ago and silent now: listed in the muted colour.
    const ProcessID radio = rig.play(kRadio);
    rig.world.setPlaying(radio, false);
    rig.clock.advance(3);
    rig.make();

    AppVolumeRow& tune = rig.row(markup);
    // The name is set as plain text, so the markup is shown as characters and is passed verbatim
    // into the accessible names.
    EXPECT_EQ(tune.nameText()->text(), "<b>Tune & Co</b>");
    EXPECT_EQ(tune.nameText()->textFormat(), Qt::PlainText);
    // What a screen reader reads of the row's controls.
    auto spoken = [](QWidget* widget) {
        // A widget without an accessible interface yields no role and an empty name, so the
        // comparison fails instead of crashing.
        QAccessibleInterface* access = QAccessible::queryAccessibleInterface(widget);
        return access ? std::pair(access->role(), access->text(QAccessible::Name))
                      : std::pair(QAccessible::NoRole, QString());
    };
    EXPECT_EQ(spoken(tune.muteButton()), std::pair(QAccessible::Button, QString("Mute <b>Tune & Co</b>")));
    EXPECT_EQ(spoken(tune.slider()), std::pair(QAccessible::Slider, QString("Volume of <b>Tune & Co</b>")));
    EXPECT_TRUE(tune.icon()->showsImage());
    EXPECT_TRUE(tune.icon()->disc()->isHidden());

    AppVolumeRow& long_ = rig.row(longName);
    // One line, 72 points wide: the rest is elided, and the row keeps its height.
    EXPECT_EQ(long_.nameText()->width(), 72);
    EXPECT_GT(long_.nameText()->sizeHint().width(), 72);
    EXPECT_EQ(long_.height(), AppVolumeRow::rowHeight);
    // With no icon path, or one that is not an image, the row shows a small disc with the apps
    // glyph instead of a picture.
    EXPECT_FALSE(long_.icon()->showsImage());
    EXPECT_FALSE(long_.icon()->disc()->isHidden());
    EXPECT_EQ(long_.icon()->disc()->glyph(), GlyphName::apps);
    EXPECT_TRUE(long_.icon()->disc()->small());
    EXPECT_FALSE(rig.row(broken).icon()->showsImage());

    // Radio is listed but silent: its name is in the muted colour until it plays.
    KitText* radioName = rig.row(kRadio).nameText();
    // The label is grabbed as pixels while the app is silent and grabbed again after it plays; the
    // same label object is repainted, not replaced.
    const QImage silent = radioName->grab().toImage();
    rig.world.setPlaying(radio, true);
    rig.clock.advance(3);
    rig.step();
    EXPECT_EQ(rig.row(kRadio).nameText(), radioName);
    EXPECT_NE(radioName->grab().toImage(), silent);
}

TEST(AppVolumeSection, EmptyListAndProblems) {
    VolumeRig rig;
    AppVolumeSection& section = rig.make();
    EXPECT_FALSE(section.emptyNote()->isHidden());
    EXPECT_TRUE(section.permissionRow()->isHidden());
    EXPECT_TRUE(section.failedRow()->isHidden());

    // Without the recording permission a gain tap hears only silence.
    rig.world.audio.setRecordingPermission(false);
    rig.saveVolume(kRadio, 0.5f);
    rig.play(kRadio);
    rig.clock.advance(5);
    rig.step();
    // The problem is read from the service itself. The empty note hides once Radio is listed, and
    // the permission row shows.
    ASSERT_EQ(rig.s.volume.problem().kind, AppVolumeController::Problem::Kind::needsPermission);
    EXPECT_TRUE(section.emptyNote()->isHidden());
    PanelRow* permission = section.permissionRow();
    EXPECT_FALSE(permission->isHidden());
    EXPECT_EQ(permission->title(), "Allow audio recording");
    EXPECT_EQ(permission->detail(), "macOS asks for it to change one app's volume. Nothing is recorded.");
    const QList<RowAction*> actions = permission->below()->findChildren<RowAction*>();
    ASSERT_EQ(actions.size(), 2);
    EXPECT_EQ(actions[0]->title(), "Open System Settings…");
    EXPECT_EQ(actions[1]->title(), "Try Again");
    // This one click both closes the panel and opens the audio-capture page of the privacy
    // settings.
    QTest::mouseClick(actions[0], Qt::LeftButton);
    EXPECT_EQ(rig.calls, std::vector<std::string>{"close"});
    EXPECT_EQ(rig.world.workspace.openedURLs(),
              std::vector<std::string>{
                  "x-apple.systempreferences:com.apple.preference.security?Privacy_AudioCapture"});
    // Permission is granted before Try Again, so the retry succeeds and the row is hidden after
    // one step.
    rig.world.audio.setRecordingPermission(true);
    QTest::mouseClick(actions[1], Qt::LeftButton);
    rig.step();
    EXPECT_TRUE(permission->isHidden());
    rig.clock.advance(2);

    // A tap that cannot be made: the message and one "Try Again".
    rig.world.audio.scriptTapStep(sim::SimAudioHardware::TapStep::createTap, {{560227702, 0.1}});
    rig.saveVolume(kMusic, 0.5f);
    rig.play(kMusic);
    rig.step();
    ASSERT_EQ(rig.s.volume.problem().kind, AppVolumeController::Problem::Kind::failed);
    EXPECT_FALSE(section.failedRow()->isHidden());
    EXPECT_EQ(section.failedRow()->title(), "Volume by app stopped");
    EXPECT_EQ(section.failedRow()->detail(), "Could not change the volume of Music.");
    // Here the row's below widget is a single RowAction itself, not a container holding two like
    // the permission row's.
    auto* retry = qobject_cast<RowAction*>(section.failedRow()->below());
    ASSERT_TRUE(retry);
    EXPECT_EQ(retry->title(), "Try Again");
    QTest::mouseClick(retry, Qt::LeftButton);
    rig.step();
    EXPECT_TRUE(section.failedRow()->isHidden());
}

} // namespace
} // namespace tw::test
