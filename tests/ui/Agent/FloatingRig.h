#pragma once

#include "Services/FloatingPanel.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QImage>
#include <QPainter>
#include <QString>
#include <QWidget>
#include <vector>

namespace tw::test {

// Screens and a mouse position a test chooses.
class FixedScreens : public ScreenLocator {
public:
    explicit FixedScreens(std::vector<Screen> screens, QPoint mouse = {})
        : screens_(std::move(screens)), mouse_(mouse) {}

    QPoint mouseLocation() const override { return mouse_; }
    std::vector<Screen> screens() const override { return screens_; }

    void moveMouse(QPoint to) { mouse_ = to; }
    void setScreens(std::vector<Screen> screens) { screens_ = std::move(screens); }

private:
    std::vector<Screen> screens_;
    QPoint mouse_;
};

// A main screen of 1440 x 900 with a 25-point menu bar, and one of 1920 x 1080 to its right whose top is
// 200 points higher.
inline const ScreenLocator::Screen mainDisplay{{0, 0, 1440, 900}, {0, 25, 1440, 875}};
inline const ScreenLocator::Screen sideDisplay{{1440, -200, 1920, 1080}, {1440, -200, 1920, 1080}};

// Deletes the windows closed with deleteLater.
inline void flushDeletes() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A window with its background and children at `scale` device pixels per point.
inline QImage renderWindow(QWidget& window, int scale = 2) {
    QImage image(window.size() * scale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    window.render(&painter, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    painter.end();
    return image;
}

// Writes a picture to the build folder's pictures.
inline bool savePicture(const QImage& image, const QString& name) {
    QDir().mkpath(TW_BINARY_DIR "/pictures");
    return image.save(QStringLiteral(TW_BINARY_DIR "/pictures/") + name);
}

} // namespace tw::test
