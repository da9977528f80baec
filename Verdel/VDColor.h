#pragma once

#include "Verdel/Appearance.h"

#include <QColor>
#include <array>
#include <cstddef>

class QWidget;

namespace tw {

// sRGB components, 0 to 1.
struct Rgba {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;
    // The same colour at another opacity.
    constexpr Rgba withAlpha(double opacity) const { return {red, green, blue, opacity}; }
    friend constexpr bool operator==(const Rgba&, const Rgba&) = default;
};

// A kit colour: a light and a dark value, chosen by the appearance it is drawn in. A fixed colour has the
// same value in both.
class VDColor {
public:
    // Dark value in the dark appearances (normal and high contrast), light value otherwise.
    static constexpr VDColor vd(Rgba light, Rgba dark) { return VDColor(light, dark); }
    static constexpr VDColor fixed(Rgba value) { return VDColor(value, value); }
    static VDColor fromQColor(const QColor& color);

    constexpr Rgba light() const { return light_; }
    constexpr Rgba dark() const { return dark_; }
    constexpr bool isFixed() const { return light_ == dark_; }

    Rgba rgba(AppearanceName appearance) const { return isDark(appearance) ? dark_ : light_; }
    QColor resolve(AppearanceName appearance) const;
    // In the appearance the widget draws in.
    QColor resolve(const QWidget* widget) const;
    // In the process's appearance.
    QColor resolve() const;

    friend constexpr bool operator==(const VDColor&, const VDColor&) = default;

private:
    constexpr VDColor(Rgba light, Rgba dark) : light_(light), dark_(dark) {}
    Rgba light_;
    Rgba dark_;
};

// The kit's 28 named colours, one table in declaration order. The same constants serve the widget side
// and the side that stands in for the native controls, so `VD` is another name for `VDKit`.
namespace VDKit {

struct Entry {
    const char* name;
    VDColor color;
};

// The light ink (which the dark appearance's on-colours and the light lines repeat) and white.
inline constexpr Rgba inkTuple{0.0667, 0.0706, 0.0784};
inline constexpr Rgba whiteTuple{1, 1, 1};

inline constexpr std::array<Entry, 28> palette{{
    {"paper", VDColor::vd({0.9686, 0.9647, 0.949}, {0.051, 0.051, 0.0549})},
    {"surface", VDColor::vd(whiteTuple, {0.1059, 0.1059, 0.1137})},
    {"sunk", VDColor::vd({0.9373, 0.9294, 0.9098}, {0.0824, 0.0824, 0.0902})},
    {"ink", VDColor::vd(inkTuple, {0.9569, 0.9569, 0.949})},
    {"inkMuted", VDColor::vd({0.4039, 0.4078, 0.4314}, {0.6392, 0.6392, 0.6588})},
    {"onInk", VDColor::vd(whiteTuple, inkTuple)},
    {"line", VDColor::vd(inkTuple.withAlpha(0.08), whiteTuple.withAlpha(0.085))},
    {"lineStrong", VDColor::vd(inkTuple.withAlpha(0.22), whiteTuple.withAlpha(0.24))},
    {"chip", VDColor::vd(inkTuple.withAlpha(0.055), whiteTuple.withAlpha(0.08))},
    {"track", VDColor::vd({0.4706, 0.4706, 0.502, 0.2}, {0.4706, 0.4706, 0.502, 0.32})},
    {"knob", VDColor::fixed(whiteTuple)},
    {"coral", VDColor::vd({0.9686, 0.3412, 0.2039}, {1, 0.4157, 0.2824})},
    {"indigo", VDColor::vd({0.3529, 0.3608, 0.949}, {0.4824, 0.4902, 1})},
    {"teal", VDColor::vd({0.0549, 0.6275, 0.5725}, {0.1333, 0.7647, 0.698})},
    {"onCoral", VDColor::vd(whiteTuple, inkTuple)},
    {"onIndigo", VDColor::vd(whiteTuple, inkTuple)},
    {"onTeal", VDColor::vd(whiteTuple, inkTuple)},
    {"loudCoral", VDColor::fixed({1, 0.3529, 0.2118})},
    {"loudIndigo", VDColor::fixed({0.3529, 0.3608, 0.949})},
    {"loudTeal", VDColor::fixed({0.0549, 0.6314, 0.5765})},
    {"onLoudCoral", VDColor::fixed(inkTuple)},
    {"onLoudIndigo", VDColor::fixed(whiteTuple)},
    {"onLoudTeal", VDColor::fixed(inkTuple)},
    // The settings program's: a chosen segment, the dots on the loud screens, a granted state.
    {"segOn", VDColor::vd(whiteTuple, whiteTuple.withAlpha(0.18))},
    {"loudCoralDot", VDColor::fixed({0.8, 0.2824, 0.1686})},
    {"loudIndigoDot", VDColor::fixed({0.2824, 0.2902, 0.7608})},
    {"loudTealDot", VDColor::fixed({0.0431, 0.5176, 0.4745})},
    {"ok", VDColor::vd({0.1216, 0.5412, 0.298}, {0.298, 0.8157, 0.4902})},
}};

inline constexpr const VDColor& paper = palette[0].color;
inline constexpr const VDColor& surface = palette[1].color;
inline constexpr const VDColor& sunk = palette[2].color;
inline constexpr const VDColor& ink = palette[3].color;
inline constexpr const VDColor& inkMuted = palette[4].color;
inline constexpr const VDColor& onInk = palette[5].color;
inline constexpr const VDColor& line = palette[6].color;
inline constexpr const VDColor& lineStrong = palette[7].color;
inline constexpr const VDColor& chip = palette[8].color;
inline constexpr const VDColor& track = palette[9].color;
inline constexpr const VDColor& knob = palette[10].color;
inline constexpr const VDColor& coral = palette[11].color;
inline constexpr const VDColor& indigo = palette[12].color;
inline constexpr const VDColor& teal = palette[13].color;
inline constexpr const VDColor& onCoral = palette[14].color;
inline constexpr const VDColor& onIndigo = palette[15].color;
inline constexpr const VDColor& onTeal = palette[16].color;
inline constexpr const VDColor& loudCoral = palette[17].color;
inline constexpr const VDColor& loudIndigo = palette[18].color;
inline constexpr const VDColor& loudTeal = palette[19].color;
inline constexpr const VDColor& onLoudCoral = palette[20].color;
inline constexpr const VDColor& onLoudIndigo = palette[21].color;
inline constexpr const VDColor& onLoudTeal = palette[22].color;
inline constexpr const VDColor& segOn = palette[23].color;
inline constexpr const VDColor& loudCoralDot = palette[24].color;
inline constexpr const VDColor& loudIndigoDot = palette[25].color;
inline constexpr const VDColor& loudTealDot = palette[26].color;
inline constexpr const VDColor& ok = palette[27].color;

} // namespace VDKit

namespace VD = VDKit;

} // namespace tw
