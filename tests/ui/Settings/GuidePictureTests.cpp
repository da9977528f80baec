#include "GuideRig.h"
#include "Verdel/VDKitFonts.h"
#include "tests/ui/Verdel/SheetRig.h"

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

} // namespace
} // namespace tw::test
