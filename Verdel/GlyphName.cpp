/*
 * Holds the path data of every kit glyph and maps between the GlyphName enum, its string names and
 * its painter paths. The per-glyph command arrays feed one table of name and command span, aligned
 * with the enum, which fromRawValue, rawValue and commands index by enum position. path() turns a
 * glyph's commands into a QPainterPath in the 24-unit box; GlyphShape fits that path into any
 * rectangle through fitPath, and image hands the glyph to KitImage to render an icon. Nothing here
 * changes after static initialisation, so every lookup reads constant data.
 */
#include "Verdel/GlyphName.h"

#include "Verdel/KitImage.h"

#include <QTransform>
#include <algorithm>

namespace tw {

namespace {

using namespace cmd;

// Corner points lie on a 0.1 grid; points and control points on circular arcs carry four decimals.
constexpr PathCommand appsGlyph[] = {R(4, 4, 6.5, 6.5, 1.8), R(13.5, 4, 6.5, 6.5, 1.8),
                                     R(4, 13.5, 6.5, 6.5, 1.8), R(13.5, 13.5, 6.5, 6.5, 1.8)};
constexpr PathCommand arrowGlyph[] = {M(5, 12), L(19, 12), M(13, 6), L(19, 12), L(13, 18)};
constexpr PathCommand budsGlyph[] = {M(7.5, 4),
                                     C(10.5, 7, 9.1569, 4, 10.5, 5.3431),
                                     L(10.5, 9),
                                     C(7.5, 12, 10.5, 10.6569, 9.1569, 12),
                                     C(4.5, 9, 5.8431, 12, 4.5, 10.6569),
                                     L(4.5, 7),
                                     C(7.5, 4, 4.5, 5.3431, 5.8431, 4),
                                     Z(),
                                     M(9, 11.5),
                                     L(9, 19),
                                     M(16.5, 4),
                                     C(13.5, 7, 14.8431, 4, 13.5, 5.3431),
                                     L(13.5, 9),
                                     C(16.5, 12, 13.5, 10.6569, 14.8431, 12),
                                     C(19.5, 9, 18.1569, 12, 19.5, 10.6569),
                                     L(19.5, 7),
                                     C(16.5, 4, 19.5, 5.3431, 18.1569, 4),
                                     Z(),
                                     M(15, 11.5),
                                     L(15, 19)};
constexpr PathCommand callGlyph[] = {R(3, 7, 12, 10, 2.5), M(15, 10.5), L(21, 7.5), L(21, 16.5), L(15, 13.5)};
constexpr PathCommand checkGlyph[] = {M(5, 12.5), L(9.5, 17), L(19, 7.5)};
constexpr PathCommand chevronsGlyph[] = {M(8.5, 9.5),  L(12, 6),  L(15.5, 9.5),
                                         M(8.5, 14.5), L(12, 18), L(15.5, 14.5)};
constexpr PathCommand clockGlyph[] = {E(3, 3, 18, 18), M(12, 7.5), L(12, 12), L(15.5, 14)};
constexpr PathCommand closeGlyph[] = {M(7, 7), L(17, 17), M(17, 7), L(7, 17)};
constexpr PathCommand cmdGlyph[] = {M(9, 6),
                                    C(6, 3, 9, 4.3431, 7.6569, 3),
                                    C(3, 6, 4.3431, 3, 3, 4.3431),
                                    C(6, 9, 3, 7.6569, 4.3431, 9),
                                    L(18, 9),
                                    C(21, 6, 19.6569, 9, 21, 7.6569),
                                    C(18, 3, 21, 4.3431, 19.6569, 3),
                                    C(15, 6, 16.3431, 3, 15, 4.3431),
                                    L(15, 18),
                                    C(18, 21, 15, 19.6569, 16.3431, 21),
                                    C(21, 18, 19.6569, 21, 21, 19.6569),
                                    C(18, 15, 21, 16.3431, 19.6569, 15),
                                    L(6, 15),
                                    C(3, 18, 4.3431, 15, 3, 16.3431),
                                    C(6, 21, 3, 19.6569, 4.3431, 21),
                                    C(9, 18, 7.6569, 21, 9, 19.6569),
                                    L(9, 6),
                                    Z()};
constexpr PathCommand cursorGlyph[] = {M(6, 3.5),     L(6, 18.5),  L(9.8, 15),  L(12.2, 20.5),
                                       L(14.6, 19.5), L(12.2, 14), L(17.5, 14), Z()};
constexpr PathCommand dockGlyph[] = {R(3, 4.5, 18, 15, 2.5), M(7.5, 16), L(16.5, 16)};
constexpr PathCommand dotsGlyph[] = {E(2.9, 9.4, 5.2, 5.2), E(9.4, 9.4, 5.2, 5.2), E(15.9, 9.4, 5.2, 5.2)};
constexpr PathCommand downloadGlyph[] = {M(12, 4),      L(12, 15),  M(7.5, 10.5), L(12, 15),
                                         L(16.5, 10.5), M(5, 19.5), L(19, 19.5)};
constexpr PathCommand eyeGlyph[] = {M(3, 12), C(21, 12, 7, 6, 17, 6), C(3, 12, 17, 18, 7, 18), Z(),
                                    E(9.5, 9.5, 5, 5)};
constexpr PathCommand flagGlyph[] = {M(5.5, 21), L(5.5, 3.5), M(5.5, 4.5), L(19, 4.5),
                                     L(15, 9),   L(19, 13.5), L(5.5, 13.5)};
constexpr PathCommand gearGlyph[] = {E(9, 9, 6, 6), M(12, 6.5),   L(12, 3.5),    M(15.9, 8.1), L(18, 6),
                                     M(17.5, 12),   L(20.5, 12),  M(15.9, 15.9), L(18, 18),    M(12, 17.5),
                                     L(12, 20.5),   M(8.1, 15.9), L(6, 18),      M(6.5, 12),   L(3.5, 12),
                                     M(8.1, 8.1),   L(6, 6)};
constexpr PathCommand globeGlyph[] = {E(3, 3, 18, 18),
                                      M(3, 12),
                                      L(21, 12),
                                      M(12, 3),
                                      C(12, 21, 7.5, 6.5, 7.5, 17.5),
                                      M(12, 3),
                                      C(12, 21, 16.5, 6.5, 16.5, 17.5)};
constexpr PathCommand headGlyph[] = {M(4, 15),
                                     L(4, 12),
                                     C(12, 4, 4, 7.5817, 7.5817, 4),
                                     C(20, 12, 16.4183, 4, 20, 7.5817),
                                     L(20, 15),
                                     R(3, 13.5, 4.5, 7, 1.8),
                                     R(16.5, 13.5, 4.5, 7, 1.8)};
constexpr PathCommand infoGlyph[] = {E(3, 3, 18, 18), M(12, 11), L(12, 16.5), M(12, 7.8), L(12, 7.9)};
constexpr PathCommand keyGlyph[] = {E(3, 8, 8, 8), M(11, 12), L(20.5, 12), M(20.5, 12),
                                    L(20.5, 15.5), M(17, 12), L(17, 15)};
constexpr PathCommand levelsGlyph[] = {M(4, 10),  L(4, 14),   M(8, 7.5),   L(8, 16.5), M(12, 4),
                                       L(12, 20), M(16, 7.5), L(16, 16.5), M(20, 10),  L(20, 14)};
constexpr PathCommand micGlyph[] = {R(9, 3, 6, 11, 3),
                                    M(5.5, 11),
                                    C(12, 17.5, 5.5, 14.5899, 8.4101, 17.5),
                                    C(18.5, 11, 15.5899, 17.5, 18.5, 14.5899),
                                    M(12, 17.5),
                                    L(12, 21)};
constexpr PathCommand minusGlyph[] = {M(5.5, 12), L(18.5, 12)};
constexpr PathCommand muteGlyph[] = {M(4, 9.5),     L(7, 9.5),    L(11.5, 5.5), L(11.5, 18.5),
                                     L(7, 14.5),    L(4, 14.5),   Z(),          M(15.5, 9.5),
                                     L(20.5, 14.5), M(20.5, 9.5), L(15.5, 14.5)};
constexpr PathCommand noteGlyph[] = {E(3.5, 15, 5, 4), E(14, 13, 5, 4), M(8.5, 17),  L(8.5, 5.5),
                                     M(19, 15),        L(19, 4),        M(8.5, 5.5), L(19, 4)};
constexpr PathCommand playGlyph[] = {M(7.5, 5), L(18.5, 12), L(7.5, 19), Z()};
constexpr PathCommand playpauseGlyph[] = {M(3, 6),  L(11, 12), L(3, 18), Z(),
                                          M(15, 6), L(15, 18), M(20, 6), L(20, 18)};
constexpr PathCommand plusGlyph[] = {M(12, 5.5), L(12, 18.5), M(5.5, 12), L(18.5, 12)};
constexpr PathCommand powerGlyph[] = {M(12, 3),
                                      L(12, 11.5),
                                      M(17.3033, 7.1967),
                                      C(17.3033, 17.8033, 20.2322, 10.1256, 20.2322, 14.8744),
                                      C(6.6967, 17.8033, 14.3744, 20.7322, 9.6256, 20.7322),
                                      C(6.6967, 7.1967, 3.7678, 14.8744, 3.7678, 10.1256)};
constexpr PathCommand refreshGlyph[] = {M(19.5, 12),
                                        C(12, 19.5, 19.5, 16.1421, 16.1421, 19.5),
                                        C(4.5, 12, 7.8579, 19.5, 4.5, 16.1421),
                                        C(12, 4.5, 4.5, 7.8579, 7.8579, 4.5),
                                        C(17.3033, 6.6967, 13.9891, 4.5, 15.8968, 5.2902),
                                        M(17.3033, 3.1967),
                                        L(17.3033, 6.6967),
                                        L(13.8033, 6.6967)};
constexpr PathCommand searchGlyph[] = {E(4, 4, 12, 12), M(14.2426, 14.2426), L(20, 20)};
constexpr PathCommand shareGlyph[] = {M(12, 3.5),    L(12, 14.5),   M(8, 7.5),    L(12, 3.5),
                                      L(16, 7.5),    M(8.5, 10.5),  L(5.5, 10.5), L(5.5, 20.5),
                                      L(18.5, 20.5), L(18.5, 10.5), L(15.5, 10.5)};
constexpr PathCommand slidersGlyph[] = {M(3.5, 8),         L(6.5, 8),          M(11.5, 8),  L(20.5, 8),
                                        E(6.5, 5.5, 5, 5), M(3.5, 16),         L(12.5, 16), M(17.5, 16),
                                        L(20.5, 16),       E(12.5, 13.5, 5, 5)};
constexpr PathCommand sparkGlyph[] = {M(12, 3),
                                      C(21, 12, 12.8, 9.8, 14.2, 11.2),
                                      C(12, 21, 14.2, 12.8, 12.8, 14.2),
                                      C(3, 12, 11.2, 14.2, 9.8, 12.8),
                                      C(12, 3, 9.8, 11.2, 11.2, 9.8),
                                      Z()};
constexpr PathCommand speakerGlyph[] = {R(6, 3, 12, 18, 3), E(9, 11.5, 6, 6), M(12, 7.2), L(12, 7.3)};
constexpr PathCommand terminalGlyph[] = {
    R(3, 4.5, 18, 15, 2.5), M(7, 9.5), L(10, 12), L(7, 14.5), M(12, 14.5), L(16, 14.5)};
constexpr PathCommand undoGlyph[] = {M(9, 5),
                                     L(5, 9),
                                     L(9, 13),
                                     M(5, 9),
                                     L(14.5, 9),
                                     C(20, 14.5, 17.5376, 9, 20, 11.4624),
                                     C(14.5, 20, 20, 17.5376, 17.5376, 20),
                                     L(11, 20)};
constexpr PathCommand volumeGlyph[] = {M(3.5, 9.5),
                                       L(6.5, 9.5),
                                       L(11, 5.5),
                                       L(11, 18.5),
                                       L(6.5, 14.5),
                                       L(3.5, 14.5),
                                       Z(),
                                       M(13.8284, 9.1716),
                                       C(13.8284, 14.8284, 15.3905, 10.7337, 15.3905, 13.2663),
                                       M(16.3033, 6.6967),
                                       C(16.3033, 17.3033, 19.2322, 9.6256, 19.2322, 14.3744)};
constexpr PathCommand warningGlyph[] = {M(12, 4.5),  L(20.5, 19.5), L(3.5, 19.5), Z(),
                                        M(12, 10.5), L(12, 14.5),   M(12, 17.2),  L(12, 17.3)};
constexpr PathCommand wifiGlyph[] = {
    M(9.1716, 15.6716), C(14.8284, 15.6716, 10.7337, 14.1095, 13.2663, 14.1095),
    M(6.3431, 12.8431), C(17.6569, 12.8431, 9.4673, 9.719, 14.5327, 9.719),
    M(3.5147, 10.0147), C(20.4853, 10.0147, 8.201, 5.3284, 15.799, 5.3284),
    M(12, 18.4),        L(12, 18.5)};
// Each command array is a constexpr array with static storage, so the spans taken from them in the
// table below stay valid for the life of the program; a new array needs a row in that table at its
// enum position.
constexpr PathCommand winsGlyph[] = {R(3, 3, 13, 11, 2.5), R(8, 10, 13, 11, 2.5)};

// One row of the lookup table: the glyph's saved name, compared byte for byte by fromRawValue, and
// a view over its command array. Neither member owns its data; both point at string literals and
// static arrays.
struct Entry {
    std::string_view raw;
    std::span<const PathCommand> commands;
};

// Rows must stay in the order of GlyphName::Value, because the enum's integer value is the row
// index in both directions: rawValue and commands read table[value_], and fromRawValue turns a row
// index i back into Value(i). Sized by GlyphName::count, so the enum, count and this list all
// change together; a list shorter than count would still compile, leaving the last rows with an
// empty name and no commands.
constexpr std::array<Entry, GlyphName::count> table{{
    {"apps", appsGlyph},         {"arrow", arrowGlyph},     {"buds", budsGlyph},
    {"call", callGlyph},         {"check", checkGlyph},     {"chevrons", chevronsGlyph},
    {"clock", clockGlyph},       {"close", closeGlyph},     {"cmd", cmdGlyph},
    {"cursor", cursorGlyph},     {"dock", dockGlyph},       {"dots", dotsGlyph},
    {"download", downloadGlyph}, {"eye", eyeGlyph},         {"flag", flagGlyph},
    {"gear", gearGlyph},         {"globe", globeGlyph},     {"head", headGlyph},
    {"info", infoGlyph},         {"key", keyGlyph},         {"levels", levelsGlyph},
    {"mic", micGlyph},           {"minus", minusGlyph},     {"mute", muteGlyph},
    {"note", noteGlyph},         {"play", playGlyph},       {"playpause", playpauseGlyph},
    {"plus", plusGlyph},         {"power", powerGlyph},     {"refresh", refreshGlyph},
    {"search", searchGlyph},     {"share", shareGlyph},     {"sliders", slidersGlyph},
    {"spark", sparkGlyph},       {"speaker", speakerGlyph}, {"terminal", terminalGlyph},
    {"undo", undoGlyph},         {"volume", volumeGlyph},   {"warning", warningGlyph},
    {"wifi", wifiGlyph},         {"wins", winsGlyph},
}};

} // namespace

// Built on first call and kept in a function-local static, so later calls return the same array
// without rebuilding it.
const std::array<GlyphName::Value, GlyphName::count>& GlyphName::allCases() {
    static const auto cases = [] {
        std::array<Value, count> all{};
        // Relies on the enum running from 0 to count - 1 with no gaps, so Value(i) names every
        // glyph once.
        for (int i = 0; i < count; ++i)
            all[i] = Value(i);
        return all;
    }();
    return cases;
}

// A linear scan over all rows, at most 41 comparisons; names are distinct, so the first match is
// the only one. A name differing only in case, such as "Play", finds nothing and gives nullopt.
std::optional<GlyphName> GlyphName::fromRawValue(std::string_view raw) {
    for (int i = 0; i < count; ++i)
        if (table[i].raw == raw)
            return GlyphName(Value(i));
    return std::nullopt;
}

// A switch with no default: earbuds and speaker get their own glyphs, while headphones and any
// value outside the named cases reach the head glyph after the switch.
GlyphName GlyphName::of(DeviceIcon icon) {
    switch (icon) {
    case DeviceIcon::earbuds:
        return buds;
    case DeviceIcon::speaker:
        return speaker;
    case DeviceIcon::headphones:
        // Breaks out to the shared fallback below rather than returning here, so headphones and
        // unnamed values end at the same line.
        break;
    }
    return head;
}

// Indexes the table by the enum value; the value always comes from the enum, so it lies between 0
// and count - 1.
std::string_view GlyphName::rawValue() const {
    return table[value_].raw;
}

// The span views static data, so a caller may keep it for as long as it likes.
std::span<const PathCommand> GlyphName::commands() const {
    return table[value_].commands;
}

// The path stays in the 24-unit glyph box; callers that draw it at another size go through
// GlyphShape or fitPath.
QPainterPath GlyphName::path() const {
    return buildPath(commands(), CornerStyle::continuous);
}

// All rendering is left to KitImage::glyph; this only supplies the glyph itself.
QIcon GlyphName::image(qreal size, const QColor& color, bool isTemplate, qreal lineWidth) const {
    return KitImage::glyph(*this, size, color, isTemplate, lineWidth);
}

// Maps the box to rect by a uniform scale followed by a shift. Example: rect 48 x 32 at the
// origin, box 24, centre (12, 12): s = 32 / 24 = 1.333, mid = (24, 16), shift = (24 - 16, 16 - 16)
// = (8, 0), so box corner (0, 0) lands at (8, 0) and (24, 24) at (40, 32), filling the height and
// centred across the width. A rect with a zero side gives s = 0 and collapses the path onto the
// rect's centre.
QPainterPath fitPath(const QPainterPath& path, const QRectF& rect, qreal box, QPointF centre) {
    const qreal s = std::min(rect.width(), rect.height()) / box;
    const QPointF mid = rect.center();
    QTransform transform;
    // The translation is set before the scale, so a point is scaled first and then shifted: p maps
    // to p * s + shift.
    transform.translate(mid.x() - centre.x() * s, mid.y() - centre.y() * s);
    transform.scale(s, s);
    QPainterPath fitted = transform.map(path);
    // Copies the source's fill rule onto the result, so the fitted path fills its closed parts the
    // same way as the unscaled one.
    fitted.setFillRule(path.fillRule());
    return fitted;
}

// The glyph box is 24 units square with its centre at (12, 12), as the command arrays assume, so
// every glyph is centred in rect at the size of its shorter side.
QPainterPath GlyphShape::path(const QRectF& rect) const {
    return fitPath(name.path(), rect, 24, {12, 12});
}

} // namespace tw
