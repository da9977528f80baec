#include "Verdel/VDType.h"

#include "Verdel/VDKitFonts.h"

#include <QFontDatabase>
#include <QWidget>

namespace tw {

namespace {

enum class Face { display, system, mono };

struct Style {
    std::string_view name;
    Face face;
    int size;
    QFont::Weight weight; // for the system face; the custom faces take theirs from the file
    double trackingFactor;
};

constexpr std::array<Style, 12> styles{{
    {"hero", Face::display, 160, QFont::DemiBold, -0.06},
    {"display", Face::display, 44, QFont::DemiBold, -0.035},
    {"title1", Face::display, 34, QFont::DemiBold, -0.035},
    {"title2", Face::display, 27, QFont::DemiBold, -0.03},
    {"title3", Face::display, 22, QFont::DemiBold, -0.025},
    {"headline", Face::system, 15, QFont::DemiBold, 0},
    {"text", Face::system, 13, QFont::Normal, 0},
    {"textStrong", Face::system, 13, QFont::DemiBold, 0},
    {"small", Face::system, 12, QFont::Normal, 0},
    {"caption", Face::system, 11, QFont::Normal, 0},
    {"mono", Face::mono, 10, QFont::Medium, 0.14},
    {"monoSmall", Face::mono, 9, QFont::Medium, 0.14},
}};

} // namespace

std::string_view VDType::rawValue() const {
    return styles[value_].name;
}

int VDType::size() const {
    return styles[value_].size;
}

qreal VDType::tracking() const {
    return styles[value_].size * styles[value_].trackingFactor;
}

QFont VDType::font() const {
    const Style& style = styles[value_];
    QFont font;
    switch (style.face) {
    case Face::system:
        font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
        break;
    case Face::display:
        font = QFont(QString::fromLatin1(VDKitFonts::displayFamily));
        break;
    case Face::mono:
        font = QFont(QString::fromLatin1(VDKitFonts::monoFamily));
        font.setStyleHint(QFont::Monospace);
        break;
    }
    font.setPixelSize(style.size);
    font.setWeight(style.weight);
    return font;
}

QFont VDType::trackedFont() const {
    QFont font = this->font();
    font.setLetterSpacing(QFont::AbsoluteSpacing, tracking());
    return font;
}

void vdType(QWidget* widget, VDType style) {
    widget->setFont(style.trackedFont());
}

} // namespace tw
