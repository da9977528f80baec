#pragma once

#include "SimDesktop/MenuBarStrip.h"
#include "Verdel/Appearance.h"
#include "Verdel/VDKitFonts.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QWidget>

namespace tw::test {

// The right end of the strip, `width` points wide, in the light appearance above the dark one, saved as
// build/pictures/<name>.png. The strip follows the process's appearance again afterwards.
inline bool saveStripPicture(sim::MenuBarStrip& strip, int width, const char* name) {
    VDKitFonts::registerFonts(TW_SOURCE_DIR "/Resources");
    QWidget* window = strip.window();
    const int scale = 3;
    const QRect part(window->width() - width, 0, width, window->height());
    QImage sheet(QSize(width, window->height() * 2) * scale, QImage::Format_ARGB32_Premultiplied);
    sheet.setDevicePixelRatio(scale);
    sheet.fill(Qt::transparent);
    QPainter painter(&sheet);
    const AppearanceName looks[] = {AppearanceName::light, AppearanceName::dark};
    for (int i = 0; i < 2; ++i) {
        Appearance::set(window, looks[i]);
        window->render(&painter, QPoint(0, i * window->height()), QRegion(part));
    }
    painter.end();
    Appearance::set(window, std::nullopt);
    QDir().mkpath(TW_BINARY_DIR "/pictures");
    return sheet.save(QString(TW_BINARY_DIR "/pictures/") + name + ".png");
}

} // namespace tw::test
