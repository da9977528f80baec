/*
 * Checks that the headphones, quality and play-key factories each make a GuideStepScreen with the
 * right step, kicker, title and step list, and with the guide's Back button last among its
 * actions, counting one back press and no next.
 */
#include "GuideStepRig.h"
#include "SettingsApp/GuideStepScreen.h"
#include "Verdel/KitWrappedText.h"
#include "Verdel/VDLabel.h"
#include "Verdel/VDStepList.h"

#include <gtest/gtest.h>

namespace tw::test {
namespace {

TEST(GuideStepFrame, EachMiddleStepSitsInTheSharedFrame) {
    struct Case {
        QWidget* (*make)(GuideStepContext&);
        OnboardingStep step;
        QString kicker;
        QString title;
    };
    const Case cases[] = {
        {makeHeadphonesStep, OnboardingStep::headphones, "Step 02 \u00B7 Headphones", "Pick your headphones"},
        {makeQualityStep, OnboardingStep::quality, "Step 03 \u00B7 Quality", "Music stays full quality"},
        {makePlayKeyStep, OnboardingStep::playKey, "Step 04 \u00B7 Play key",
         "\u25B6\uFE0E goes to your player"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kicker.toStdString());
        GuideStepRig rig;
        auto& screen = rig.build<GuideStepScreen>(c.make);
        EXPECT_EQ(screen.step(), c.step);
        EXPECT_EQ(screen.app(), VDApp::tonwell);
        EXPECT_EQ(GuideStepScreen::kicker(c.step), c.kicker);
        // Compared in upper case, since the label's shown text may differ in case from kicker().
        EXPECT_EQ(screen.kickerLabel()->text().toUpper(), c.kicker.toUpper());
        EXPECT_EQ(screen.titleText()->text(), c.title);
        EXPECT_EQ(screen.stepList()->steps(),
                  (QStringList{"Welcome", "Headphones", "Quality", "Play key", "Done"}));
        // The list index equals the enum value, so OnboardingStep::headphones must be 1 to
        // highlight "Headphones".
        EXPECT_EQ(screen.stepList()->current(), int(c.step));
        // The guide's "Back" ends the actions and moves back.
        const auto buttons = screen.actions()->findChildren<QAbstractButton*>();
        ASSERT_FALSE(buttons.isEmpty());
        // The last button found under actions() must be the guide's Back, after the step's own
        // buttons.
        EXPECT_EQ(buttons.back(), screen.backButton());
        press(static_cast<QAbstractButton*>(screen.backButton()));
        EXPECT_EQ(rig.backs, 1);
        EXPECT_EQ(rig.nexts, 0);
    }
}

} // namespace
} // namespace tw::test
