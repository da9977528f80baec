#include "GuideRig.h"
#include "SettingsApp/GuideStepScreen.h"
#include "Verdel/FocusRing.h"
#include "Verdel/KitPainter.h"
#include "Verdel/VDButtonStyle.h"
#include "Verdel/VDKitFonts.h"
#include "tests/ui/Verdel/SheetRig.h"

#include <QApplication>
#include <gtest/gtest.h>

namespace tw::test {
namespace {

// The guide window at a step, light beside dark, at twice the size, in build/pictures/guide-<name>.png.
void picture(OnboardingStep step, const QString& name) {
    VDKitFonts::registerFonts(TW_SOURCE_DIR "/Resources");
    std::vector<QImage> halves;
    for (AppearanceName appearance : {AppearanceName::light, AppearanceName::dark}) {
        GuideRig g(step);
        Appearance::set(g.window(), appearance);
        // The screen's appearance has played out.
        g.settle(2);
        halves.push_back(kitrig::render(*g.window(), kitrig::Sheet::scale));
        // The screen fills the window edge to edge in its loud colour.
        EXPECT_EQ(kitrig::at(halves.back(), {2, 250}).alpha(), 255) << name.toStdString();
    }
    EXPECT_TRUE(kitrig::saveSideBySide(halves, "guide-" + name));
}

TEST(GuidePictures, WelcomeAndDoneInLightAndDark) {
    picture(OnboardingStep::welcome, "welcome");
    picture(OnboardingStep::done, "done");
}

// A click on "Get started" opens the headphones step with no ring: the focus Qt hands on from the screen
// left is not the keyboard's. Tab shows the ring, and the ring around "Back" is whole. Light and dark, after
// the click and after the keys, side by side in build/pictures/guide-focus-click-then-tab.png.
TEST(GuidePictures, AClickShowsNoRingAndTheKeyboardAWholeOne) {
    VDKitFonts::registerFonts(TW_SOURCE_DIR "/Resources");
    auto ringed = [](QWidget* control) {
        return FocusRing::of(control) && FocusRing::of(control)->isShown();
    };
    std::vector<QImage> pictures;
    for (AppearanceName appearance : {AppearanceName::light, AppearanceName::dark}) {
        GuideRig g;
        Appearance::set(g.window(), appearance);
        g.settle(2);
        QAccessibleInterface* start = findButton(g.window(), "Get started");
        ASSERT_TRUE(start);
        QTest::mouseClick(static_cast<QWidget*>(start->object()), Qt::LeftButton);
        g.settle(2);
        ASSERT_EQ(g.view().step(), OnboardingStep::headphones);
        auto* step = static_cast<GuideStepScreen*>(g.view().screen());
        QWidget* focus = QApplication::focusWidget();
        ASSERT_TRUE(focus && step->isAncestorOf(focus)) << "the keyboard is on the new step";
        EXPECT_FALSE(ringed(focus));
        pictures.push_back(kitrig::render(*g.window(), kitrig::Sheet::scale));

        QTest::keyClick(focus, Qt::Key_Tab);
        EXPECT_TRUE(ringed(QApplication::focusWidget()));
        QWidget* back = step->backButton();
        for (int i = 0; i < 8 && QApplication::focusWidget() != back; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), back);
        EXPECT_TRUE(ringed(back));
        pictures.push_back(kitrig::render(*g.window(), kitrig::Sheet::scale));
        // The band below "Back", outside the row that holds it.
        const qreal height = VDButtonStyle::metrics(VDButtonStyle::Size::sm).height;
        const QPointF below(back->width() / 2.0, (back->height() + height) / 2 + FocusRing::width / 2);
        const QColor expected = kitrig::over(KitPainter::color(VD::coral, appearance, FocusRing::opacity),
                                             VD::paper.resolve(appearance));
        const QColor seen = kitrig::at(pictures.back(), back->mapTo(g.window(), below));
        EXPECT_TRUE(kitrig::near(seen, expected, 10))
            << kitrig::describe(seen) << " for " << kitrig::describe(expected);
    }
    EXPECT_TRUE(kitrig::saveSideBySide(pictures, "guide-focus-click-then-tab"));
}

} // namespace
} // namespace tw::test
