#pragma once

#include <QFont>
#include <array>
#include <string_view>

class QWidget;

namespace tw {

// The kit's twelve text styles. Sizes are logical pixels.
class VDType {
public:
    enum Value {
        hero,
        display,
        title1,
        title2,
        title3,
        headline,
        text,
        textStrong,
        small,
        caption,
        mono,
        monoSmall
    };
    static constexpr std::array<Value, 12> allCases{hero, display,    title1, title2,  title3, headline,
                                                    text, textStrong, small,  caption, mono,   monoSmall};

    constexpr VDType(Value value) : value_(value) {}
    constexpr operator Value() const { return value_; }

    std::string_view rawValue() const;
    int size() const;
    // Letter spacing in logical pixels: the size times the style's factor; none for the system styles.
    qreal tracking() const;
    // The face at the style's size, without tracking. Custom faces keep their size whatever the user's
    // text-size preference.
    QFont font() const;
    // font() with the tracking applied, for painters and widgets.
    QFont trackedFont() const;

    // Makes a system font semibold. A family with no semibold face of its own (DejaVu, the only sans of a
    // bare Linux) would stand in its bold, which is heavier and a fifth wider, so that text laid out for
    // a semibold is cut short; its semi-condensed bold keeps a semibold's width instead.
    static void makeSemibold(QFont& font);

private:
    Value value_;
};

// Applies the style's font and then its tracking to the widget.
void vdType(QWidget* widget, VDType style);

} // namespace tw
