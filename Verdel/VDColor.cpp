/*
 * Turns kit colours into QColor and back: a QColor taken in becomes a fixed colour of sRGB floats,
 * and resolving picks the light or dark value by an appearance, a widget's, or the process's.
 */
#include "Verdel/VDColor.h"

namespace tw {

VDColor VDColor::fromQColor(const QColor& color) {
    const QColor srgb = color.toRgb();
    return fixed(Rgba{srgb.redF(), srgb.greenF(), srgb.blueF(), srgb.alphaF()});
}

QColor VDColor::resolve(AppearanceName appearance) const {
    const Rgba value = rgba(appearance);
    return QColor::fromRgbF(float(value.red), float(value.green), float(value.blue), float(value.alpha));
}

QColor VDColor::resolve(const QWidget* widget) const {
    return resolve(Appearance::of(widget));
}

QColor VDColor::resolve() const {
    return resolve(Appearance::shared().name());
}

} // namespace tw
