#include "Verdel/Appearance.h"
#include "Verdel/MarkConstruction.h"
#include "Verdel/VDApp.h"
#include "Verdel/VDColor.h"
#include "Verdel/VDKitFonts.h"

#include <QAccessible>
#include <QImage>
#include <QWidget>
#include <gtest/gtest.h>

namespace tw {
namespace {

bool near(const QColor& actual, const QColor& expected, int tolerance = 12) {
    return std::abs(actual.red() - expected.red()) <= tolerance &&
           std::abs(actual.green() - expected.green()) <= tolerance &&
           std::abs(actual.blue() - expected.blue()) <= tolerance;
}

std::string describe(const QColor& c) {
    return c.name(QColor::HexArgb).toStdString();
}

// A construction on a sunk ground, rendered at `ratio` device pixels per point.
struct Drawing {
    Drawing(VDApp app, AppearanceName appearance, QSize size, int ratio) : ratio(ratio) {
        VDKitFonts::registerFonts(TW_BINARY_DIR "/Tonwell.app/Contents/Resources");
        QWidget ground;
        Appearance::set(&ground, appearance);
        ground.resize(size);
        ground.setAutoFillBackground(true);
        QPalette palette;
        palette.setColor(QPalette::Window, VD::sunk.resolve(appearance));
        ground.setPalette(palette);
        auto* construction = new MarkConstruction(app, &ground);
        construction->resize(size);
        image = QImage(size * ratio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        ground.render(&image);
        image = image.convertToFormat(QImage::Format_ARGB32);
        const qreal s = MarkConstruction::scale(QSizeF(size));
        origin = QPointF((size.width() - 160 * s) / 2, (size.height() - 120 * s) / 2);
        scale = s;
    }
    // The colour at a point of the design space.
    QColor at(QPointF design) const {
        const QPointF point = (origin + design * scale) * ratio;
        return image.pixelColor(point.toPoint());
    }
    int ratio;
    QImage image;
    QPointF origin;
    qreal scale = 1;
};

TEST(MarkConstruction, DrawsMarkAccentAndCalloutsForEveryIdentity) {
    struct Case {
        VDApp app;
        QPointF accentCentre;
        QPointF inkOfTheMark; // a point of the mark outside the accent element
    };
    const Case cases[] = {
        {VDApp::tonwell, {41, 60}, {60, 40}},
        {VDApp::harborlift, {69.5, 69.5}, {41, 45}},
        {VDApp::corvale, {60, 38}, {41, 60}},
    };
    for (AppearanceName appearance : {AppearanceName::light, AppearanceName::dark}) {
        const QColor ink = VD::ink.resolve(appearance);
        const QColor sunk = VD::sunk.resolve(appearance);
        for (const Case& c : cases) {
            const Drawing drawing(c.app, appearance, QSize(160, 120), 4);
            const std::string what = std::string(c.app.rawValue()) + " " + rawValue(appearance).toStdString();
            EXPECT_TRUE(near(drawing.at(c.accentCentre), c.app.accent().resolve(appearance)))
                << what << ": " << describe(drawing.at(c.accentCentre));
            EXPECT_TRUE(near(drawing.at(c.inkOfTheMark), ink)) << what;
            for (const MarkConstruction::Callout& callout : MarkConstruction::callouts(c.app)) {
                // The ring is sunk inside; its label, right of x = 116 on the ring's line, has ink in it.
                EXPECT_TRUE(near(drawing.at(callout.to), sunk)) << what << " " << callout.text;
                int inked = 0;
                for (qreal x = 117; x < 150; x += 0.25)
                    inked += near(drawing.at({x, callout.to.y()}), ink, 60);
                EXPECT_GT(inked, 8) << what << " " << callout.text;
                // The leader runs from its start to (108, to.y), then on to the ring.
                const QPointF bend(108, callout.to.y());
                for (QPointF point : {(callout.from + bend) / 2, (bend + callout.to) / 2})
                    EXPECT_FALSE(near(drawing.at(point), sunk, 6)) << what << " " << callout.text;
            }
            // Plain ground between the grid lines, outside the mark and its construction.
            EXPECT_TRUE(near(drawing.at({50, 20}), sunk, 6)) << what;
        }
    }
}

// The rounded square's top edge is dashed 1.4 units on, 1.4 off: about 14 dashes over 40 units. Qt
// counts dashes in pen widths; left unconverted they would be 0.63 units long.
TEST(MarkConstruction, ConstructionDashesAreOnePointFourUnitsLong) {
    const Drawing drawing(VDApp::tonwell, AppearanceName::light, QSize(160, 120), 10);
    const QColor sunk = VD::sunk.resolve(AppearanceName::light);
    int changes = 0;
    bool previous = false;
    for (qreal x = 36; x < 84; x += 0.05) {
        // Between the grid lines at 41, 60 and 79.
        if (std::abs(x - 41) < 0.6 || std::abs(x - 60) < 0.6 || std::abs(x - 79) < 0.6)
            continue;
        const bool on = !near(drawing.at({x, 10}), sunk, 10);
        changes += on != previous;
        previous = on;
    }
    EXPECT_GE(changes, 26);
    EXPECT_LE(changes, 36);
}

TEST(MarkConstruction, FitsTheSmallerSideAndCentres) {
    // In the about screen's well: 412 x 116, the height limits it.
    EXPECT_DOUBLE_EQ(MarkConstruction::scale(QSizeF(412, 116)), 116.0 / 120);
    EXPECT_DOUBLE_EQ(MarkConstruction::scale(QSizeF(80, 120)), 0.5);
    const Drawing drawing(VDApp::tonwell, AppearanceName::light, QSize(412, 116), 2);
    // The dot's centre (41, 60) lands at x = (412 - 160 s) / 2 + 41 s.
    const qreal s = 116.0 / 120;
    const QPointF dot((412 - 160 * s) / 2 + 41 * s, 60 * s);
    EXPECT_TRUE(
        near(drawing.image.pixelColor((dot * 2).toPoint()), VD::coral.resolve(AppearanceName::light)));

    MarkConstruction construction(VDApp::corvale);
    QAccessibleInterface* access = QAccessible::queryAccessibleInterface(&construction);
    ASSERT_NE(access, nullptr);
    EXPECT_EQ(access->text(QAccessible::Name), "The Corvale mark drawn on its grid");
    EXPECT_EQ(access->childCount(), 0);
}

} // namespace
} // namespace tw
