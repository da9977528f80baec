#include "PaneRig.h"
#include "SettingsApp/SettingsPages.h"
#include "Verdel/Appearance.h"
#include "Verdel/KitWrappedText.h"
#include "Verdel/VDApp.h"
#include "Verdel/VDKitFonts.h"
#include "Verdel/VDRowContent.h"
#include "Verdel/VDSettingsView.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace tw::test {
namespace {

// One picture per pane: the settings window's content on the default scenario, light beside dark, at
// twice the size, in build/pictures/settings-<id>.png.
QImage picture(const QString& id) {
    VDKitFonts::registerFonts(TW_SOURCE_DIR "/Resources");
    const AppearanceName appearances[] = {AppearanceName::light, AppearanceName::dark};
    std::vector<QImage> halves;
    for (AppearanceName appearance : appearances) {
        SettingsAppRig rig;
        rig.world.loadDefault(TW_SOURCE_DIR "/Resources");
        rig.clock.advance(AgentLink::interval + AgentLink::tolerance);
        QString selection = id;
        VDSettingsView view(
            VDApp::tonwell, "1.0", SettingsPages::make(rig.link), [&] { return selection; },
            [&](const QString& chosen) { selection = chosen; });
        Appearance::set(&view, appearance);
        view.resize(VDSettingsView::width, view.idealHeight());
        view.show();
        // The rows settle their wrapped heights through posted layout requests.
        QCoreApplication::processEvents();
        view.resize(VDSettingsView::width, view.idealHeight());
        QCoreApplication::processEvents();
        // No row is cut: each is at least as tall as its wrapped texts need at its width.
        for (auto* row : view.pageContent()->findChildren<VDRowContent*>())
            EXPECT_GE(row->height(), row->heightForWidth(row->width())) << row->title().toStdString();
        QImage half(view.size() * 2, QImage::Format_ARGB32_Premultiplied);
        half.setDevicePixelRatio(2);
        half.fill(Qt::transparent);
        QPainter painter(&half);
        view.render(&painter);
        painter.end();
        halves.push_back(half);
    }
    const QSize size(halves[0].width() + halves[1].width(), std::max(halves[0].height(), halves[1].height()));
    QImage sheet(size, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(Qt::transparent);
    QPainter painter(&sheet);
    for (QImage& half : halves)
        half.setDevicePixelRatio(1);
    painter.drawImage(0, 0, halves[0]);
    painter.drawImage(halves[0].width(), 0, halves[1]);
    painter.end();
    QDir().mkpath(TW_BINARY_DIR "/pictures");
    sheet.save(QString(TW_BINARY_DIR "/pictures/settings-") + id + ".png");
    return sheet;
}

TEST(PanePictures, GeneralAudioAndMediaKeysInLightAndDark) {
    for (const char* id : {"general", "audio", "keys"}) {
        SCOPED_TRACE(id);
        const QImage sheet = picture(id);
        ASSERT_FALSE(sheet.isNull());
        // The dark half is darker than the light half at the same place of the page column.
        const QPoint inPage(2 * 300, 2 * 30);
        EXPECT_GT(sheet.pixelColor(inPage).lightness(),
                  sheet.pixelColor(inPage + QPoint(sheet.width() / 2, 0)).lightness());
    }
}

} // namespace
} // namespace tw::test
