/*
 * Turns each text style into a concrete QFont from one table of face, size, weight and tracking
 * factor. The display and mono styles take the kit's registered faces, and the rest take the
 * system's general font at a pixel size. Semibold system text goes through makeSemibold, which
 * checks once per family whether a real semibold face exists. trackedFont layers the letter
 * spacing on top of font, and vdType applies that to a widget.
 */
#include "Verdel/VDType.h"

#include "Verdel/VDKitFonts.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QHash>
#include <QWidget>

namespace tw {

namespace {

enum class Face { display, system, mono };

struct Style {
    std::string_view name;
    Face face;
    int size;
    QFont::Weight weight; // the system face's; the custom faces take theirs from the face registered
    double trackingFactor;
};

// Indexed by VDType::Value, so the rows must stay in the enum's order; a row out of place gives a
// style another's face and size.
constexpr std::array<Style, 12> styles{{
    {"hero", Face::display, 160, QFont::Normal, -0.06},
    {"display", Face::display, 44, QFont::Normal, -0.035},
    {"title1", Face::display, 34, QFont::Normal, -0.035},
    {"title2", Face::display, 27, QFont::Normal, -0.03},
    {"title3", Face::display, 22, QFont::Normal, -0.025},
    {"headline", Face::system, 15, QFont::DemiBold, 0},
    {"text", Face::system, 13, QFont::Normal, 0},
    {"textStrong", Face::system, 13, QFont::DemiBold, 0},
    {"small", Face::system, 12, QFont::Normal, 0},
    {"caption", Face::system, 11, QFont::Normal, 0},
    {"mono", Face::mono, 10, QFont::Normal, 0.14},
    {"monoSmall", Face::mono, 9, QFont::Normal, 0.14},
}};

// Whether the family the font resolves to has a face between medium and bold.
bool hasSemiboldFace(const QFont& font) {
    // Static cache keyed by the resolved family, so the font database's styles are scanned only
    // the first time a family is seen.
    static QHash<QString, bool> known;
    const QString family = QFontInfo(font).family();
    const auto found = known.constFind(family);
    if (found != known.constEnd())
        return *found;
    bool semibold = false;
    for (const QString& style : QFontDatabase::styles(family)) {
        const int weight = QFontDatabase::weight(family, style);
        // Strictly between Medium and Bold: a family whose heaviest faces are Medium and Bold
        // counts as having no semibold.
        semibold = semibold || (weight > QFont::Medium && weight < QFont::Bold);
    }
    known.insert(family, semibold);
    return semibold;
}

} // namespace

void VDType::makeSemibold(QFont& font) {
    font.setWeight(QFont::DemiBold);
    if (!hasSemiboldFace(font))
        font.setStretch(QFont::SemiCondensed);
}

std::string_view VDType::rawValue() const {
    return styles[value_].name;
}

int VDType::size() const {
    return styles[value_].size;
}

qreal VDType::tracking() const {
    // For example hero is 160 × -0.06 = -9.6 pixels, mono is 10 × 0.14 = 1.4, and every system
    // style's factor is 0, so it gets none.
    return styles[value_].size * styles[value_].trackingFactor;
}

QFont VDType::font() const {
    const Style& style = styles[value_];
    if (style.face == Face::display)
        return VDKitFonts::font(VDKitFonts::names[0], style.size);
    if (style.face == Face::mono) {
        QFont font = VDKitFonts::font(VDKitFonts::names[1], style.size);
        font.setStyleHint(QFont::Monospace);
        return font;
    }
    // Pixel size rather than point size, so the size matches the table's logical pixels.
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPixelSize(style.size);
    if (style.weight == QFont::DemiBold)
        makeSemibold(font);
    else
        font.setWeight(style.weight);
    return font;
}

QFont VDType::trackedFont() const {
    QFont font = this->font();
    // Absolute spacing adds the tracking in pixels between letters, independent of the font's
    // size.
    font.setLetterSpacing(QFont::AbsoluteSpacing, tracking());
    return font;
}

void vdType(QWidget* widget, VDType style) {
    widget->setFont(style.trackedFont());
}

} // namespace tw
