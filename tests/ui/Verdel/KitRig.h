#pragma once

#include "Verdel/Appearance.h"
#include "Verdel/VDColor.h"

#include <QColor>
#include <QEvent>
#include <QImage>
#include <QPainter>
#include <QWidget>
#include <cmath>
#include <string>

namespace tw::kitrig {

// Renders a widget and its children at `scale` device pixels per point onto `background` (transparent
// when none).
inline QImage render(QWidget& widget, int scale = 4, QColor background = Qt::transparent) {
    QImage image(widget.size() * scale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(background);
    QPainter painter(&image);
    widget.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    painter.end();
    return image;
}

// The colour at a point given in points.
inline QColor at(const QImage& image, QPointF point) {
    const QPointF device = point * image.devicePixelRatio();
    return image.pixelColor(int(device.x()), int(device.y()));
}

// `top` composed over `bottom`.
inline QColor over(const QColor& top, const QColor& bottom) {
    const float a = top.alphaF();
    return QColor::fromRgbF(top.redF() * a + bottom.redF() * (1 - a),
                            top.greenF() * a + bottom.greenF() * (1 - a),
                            top.blueF() * a + bottom.blueF() * (1 - a), 1);
}

inline bool near(const QColor& actual, const QColor& expected, int tolerance = 6) {
    return std::abs(actual.red() - expected.red()) <= tolerance &&
           std::abs(actual.green() - expected.green()) <= tolerance &&
           std::abs(actual.blue() - expected.blue()) <= tolerance &&
           std::abs(actual.alpha() - expected.alpha()) <= tolerance;
}

inline std::string describe(const QColor& c) {
    return c.name(QColor::HexArgb).toStdString();
}

// Counts the paint events of the widgets it watches.
class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        paints += event->type() == QEvent::Paint;
        return false;
    }
};

// Chooses the process's appearance and reduce-motion setting for a test and restores them after.
class SharedSettings {
public:
    SharedSettings(std::optional<AppearanceName> name, std::optional<bool> reduceMotion = std::nullopt) {
        Appearance::shared().setAppearanceSetting(name);
        Appearance::shared().setReduceMotionSetting(reduceMotion);
    }
    ~SharedSettings() {
        Appearance::shared().setAppearanceSetting(std::nullopt);
        Appearance::shared().setReduceMotionSetting(std::nullopt);
    }
};

} // namespace tw::kitrig
