#include "GuideRig.h"
#include "Verdel/VDKitFonts.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace tw::test {
namespace {

// The guide window at a step, light beside dark, at twice the size, in build/pictures/guide-<name>.png.
QImage picture(OnboardingStep step, const QString& name) {
    VDKitFonts::registerFonts(TW_SOURCE_DIR "/Resources");
    std::vector<QImage> halves;
    for (AppearanceName appearance : {AppearanceName::light, AppearanceName::dark}) {
        GuideRig g(step);
        Appearance::set(g.window(), appearance);
        // The screen's appearance has played out.
        g.settle(2);
        QImage half(g.window()->size() * 2, QImage::Format_ARGB32_Premultiplied);
        half.setDevicePixelRatio(2);
        half.fill(Qt::transparent);
        QPainter painter(&half);
        g.window()->render(&painter);
        painter.end();
        half.setDevicePixelRatio(1);
        halves.push_back(half);
    }
    QImage sheet(QSize(halves[0].width() * 2, halves[0].height()), QImage::Format_ARGB32_Premultiplied);
    sheet.fill(Qt::transparent);
    QPainter painter(&sheet);
    painter.drawImage(0, 0, halves[0]);
    painter.drawImage(halves[0].width(), 0, halves[1]);
    painter.end();
    QDir().mkpath(TW_BINARY_DIR "/pictures");
    sheet.save(QString(TW_BINARY_DIR "/pictures/guide-") + name + ".png");
    return sheet;
}

TEST(GuidePictures, WelcomeAndDoneInLightAndDark) {
    for (auto [step, name] :
         {std::pair{OnboardingStep::welcome, "welcome"}, std::pair{OnboardingStep::done, "done"}}) {
        SCOPED_TRACE(name);
        const QImage sheet = picture(step, name);
        ASSERT_FALSE(sheet.isNull());
        // The screen fills the window edge to edge in its loud colour, in both halves.
        for (int x : {4, sheet.width() / 2 + 4})
            EXPECT_EQ(sheet.pixelColor(x, 2 * 250).alpha(), 255);
    }
}

} // namespace
} // namespace tw::test
