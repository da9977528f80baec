/*
 * Spells out the kit's glyph and mark commands as text and checks them against what the kit
 * produces. parseTable reads that text both into PathCommands and into a reference path built with
 * Qt's own primitives, with circular corners. same compares kinds and all six values exactly, and
 * describe prints both sides when they differ. The last test rasterises the device icons and
 * checks each pixel against its distance from the reference centre line.
 */
#include "Verdel/AppKit/VDKitGlyph.h"
#include "Verdel/GlyphName.h"
#include "Verdel/KitImage.h"
#include "Verdel/MarkGeometry.h"

#include <QImage>
#include <QLineF>
#include <QPainterPath>
#include <QPixmap>
#include <QRegularExpression>
#include <QStringList>
#include <gtest/gtest.h>
#include <sstream>
#include <vector>

namespace tw {
namespace {

// Commands as the drawing tables write them: "move 7.5,4; curve 10.5,7 via 9.1569,4 and 10.5,5.3431;
// line 10.5,9; ellipse 9,11.5,6,6; rounded rect 6,3,12,18 r 3; close". Read into the kit's commands and,
// independently of the kit's own path building, into a reference centre line (with circular corners).
struct Parsed {
    // Kinds and values to compare with the kit's own commands.
    std::vector<PathCommand> commands;
    // Centre line built with Qt's primitives, independent of the kit's path building.
    QPainterPath path;
};

Parsed parseTable(const char* text) {
    Parsed parsed;
    QPainterPath& path = parsed.path;
    // Matches signed decimals only; exponent forms are not read.
    const QRegularExpression number(QStringLiteral("-?[0-9]+(\\.[0-9]+)?"));
    for (const QString& part : QString::fromUtf8(text).split(';', Qt::SkipEmptyParts)) {
        const QString word = part.trimmed();
        // Slots a command does not fill stay zero, and same compares all six, so the kit must hold
        // zeros there too.
        std::array<double, 6> v{};
        size_t count = 0;
        // Numbers are taken in text order, at most six: "rounded rect 6,3,12,18 r 3" fills 6, 3,
        // 12, 18, 3.
        for (auto it = number.globalMatch(word); it.hasNext() && count < v.size();)
            v[count++] = it.next().captured().toDouble();
        PathCommand::Kind kind = PathCommand::close;
        if (word.startsWith("move")) {
            kind = PathCommand::move;
            path.moveTo(v[0], v[1]);
        } else if (word.startsWith("line")) {
            kind = PathCommand::line;
            path.lineTo(v[0], v[1]);
        } else if (word.startsWith("curve")) {
            // "curve x,y via a,b and c,d"
            kind = PathCommand::curve;
            // The text gives the end point first and then the two control points, but cubicTo
            // takes the controls first, so v[0] and v[1] come last.
            path.cubicTo(QPointF(v[2], v[3]), QPointF(v[4], v[5]), QPointF(v[0], v[1]));
        } else if (word.startsWith("ellipse")) {
            kind = PathCommand::ellipse;
            path.addEllipse(QRectF(v[0], v[1], v[2], v[3]));
        } else if (word.startsWith("rounded rect")) {
            kind = PathCommand::roundedRect;
            // Continuous corners stay within a few hundredths of a unit of circular ones.
            path.addRoundedRect(QRectF(v[0], v[1], v[2], v[3]), v[4], v[4]);
        } else if (word == "close") {
            path.closeSubpath();
        } else {
            ADD_FAILURE() << "unknown command " << word.toStdString();
        }
        // Every part is pushed, an unknown one as close, so the counts still line up after a
        // reported failure.
        parsed.commands.push_back(PathCommand{kind, v});
    }
    return parsed;
}

std::vector<PathCommand> parse(const char* text) {
    return parseTable(text).commands;
}

std::string describe(std::span<const PathCommand> commands) {
    // Indexed by kind, so this order must follow the order of PathCommand::Kind.
    static const char* names[] = {"move", "line", "curve", "ellipse", "rounded rect", "close"};
    std::ostringstream out;
    for (const PathCommand& c : commands) {
        out << names[c.kind];
        for (double value : c.v)
            out << ' ' << value;
        out << "; ";
    }
    return out.str();
}

bool same(std::span<const PathCommand> actual, const std::vector<PathCommand>& expected) {
    if (actual.size() != expected.size())
        return false;
    for (size_t i = 0; i < actual.size(); ++i)
        if (actual[i].kind != expected[i].kind || actual[i].v != expected[i].v)
            return false;
    return true;
}

struct GlyphRow {
    GlyphName name;
    const char* commands;
};

// The glyphs whose every command is fixed: the device icons first.
const GlyphRow glyphRows[] = {
    {GlyphName::buds,
     "move 7.5,4; curve 10.5,7 via 9.1569,4 and 10.5,5.3431; line 10.5,9; curve 7.5,12 via 10.5,10.6569 and "
     "9.1569,12; curve 4.5,9 via 5.8431,12 and 4.5,10.6569; line 4.5,7; curve 7.5,4 via 4.5,5.3431 and "
     "5.8431,4; close; move 9,11.5; line 9,19; move 16.5,4; curve 13.5,7 via 14.8431,4 and 13.5,5.3431; line "
     "13.5,9; curve 16.5,12 via 13.5,10.6569 and 14.8431,12; curve 19.5,9 via 18.1569,12 and 19.5,10.6569; "
     "line 19.5,7; curve 16.5,4 via 19.5,5.3431 and 18.1569,4; close; move 15,11.5; line 15,19"},
    {GlyphName::head,
     "move 4,15; line 4,12; curve 12,4 via 4,7.5817 and 7.5817,4; curve 20,12 via 16.4183,4 and 20,7.5817; "
     "line 20,15; rounded rect 3,13.5,4.5,7 r 1.8; rounded rect 16.5,13.5,4.5,7 r 1.8"},
    {GlyphName::speaker, "rounded rect 6,3,12,18 r 3; ellipse 9,11.5,6,6; move 12,7.2; line 12,7.3"},
    {GlyphName::apps,
     "rounded rect 4,4,6.5,6.5 r 1.8; rounded rect 13.5,4,6.5,6.5 r 1.8; rounded rect 4,13.5,6.5,6.5 r 1.8; "
     "rounded rect 13.5,13.5,6.5,6.5 r 1.8"},
    {GlyphName::arrow, "move 5,12; line 19,12; move 13,6; line 19,12; line 13,18"},
    {GlyphName::check, "move 5,12.5; line 9.5,17; line 19,7.5"},
    {GlyphName::close, "move 7,7; line 17,17; move 17,7; line 7,17"},
    {GlyphName::chevrons,
     "move 8.5,9.5; line 12,6; line 15.5,9.5; move 8.5,14.5; line 12,18; line 15.5,14.5"},
    {GlyphName::plus, "move 12,5.5; line 12,18.5; move 5.5,12; line 18.5,12"},
    {GlyphName::minus, "move 5.5,12; line 18.5,12"},
    {GlyphName::play, "move 7.5,5; line 18.5,12; line 7.5,19; close"},
    {GlyphName::dots, "ellipse 2.9,9.4,5.2,5.2; ellipse 9.4,9.4,5.2,5.2; ellipse 15.9,9.4,5.2,5.2"},
    {GlyphName::info, "ellipse 3,3,18,18; move 12,11; line 12,16.5; move 12,7.8; line 12,7.9"},
    {GlyphName::warning,
     "move 12,4.5; line 20.5,19.5; line 3.5,19.5; close; move 12,10.5; line 12,14.5; move 12,17.2; line "
     "12,17.3"},
    {GlyphName::mic, "rounded rect 9,3,6,11 r 3; move 5.5,11; curve 12,17.5 via 5.5,14.5899 and 8.4101,17.5; "
                     "curve 18.5,11 via "
                     "15.5899,17.5 and 18.5,14.5899; move 12,17.5; line 12,21"},
    {GlyphName::mute,
     "move 4,9.5; line 7,9.5; line 11.5,5.5; line 11.5,18.5; line 7,14.5; line 4,14.5; close; move 15.5,9.5; "
     "line 20.5,14.5; move 20.5,9.5; line 15.5,14.5"},
};

TEST(GlyphTable, SpelledOutGlyphsHaveExactlyTheirCommands) {
    for (const GlyphRow& row : glyphRows) {
        const std::vector<PathCommand> expected = parse(row.commands);
        // On failure both lists are printed in the table's own wording.
        EXPECT_TRUE(same(row.name.commands(), expected))
            << row.name.rawValue() << "\n  is:     " << describe(row.name.commands())
            << "\n  wanted: " << describe(expected);
        // The native twin draws the same commands, with circular corners.
        EXPECT_EQ(VDKitGlyph(row.name).path(), buildPath(expected, CornerStyle::circular))
            << row.name.rawValue();
    }
}

TEST(GlyphTable, MarksHaveExactlyTheirCommands) {
    struct Row {
        VDApp app;
        const char* fill;
        const char* stroke;
    };
    const Row rows[] = {
        {VDApp::tonwell,
         "ellipse 33.5,52.5,15,15; rounded rect 52.5,33.5,15,53 r 7.5; rounded rect 71.5,43,15,34 r 7.5", ""},
        {VDApp::harborlift,
         "rounded rect 33.5,33.5,15,53 r 7.5; rounded rect 52.5,33.5,34,15 r 7.5; ellipse 52.5,52.5,34,34",
         ""},
        {VDApp::corvale, "ellipse 52.5,30.5,15,15",
         "move 41,48; line 41,63; curve 60,82 via 41,73.4934 and 49.5066,82; curve 79,63 via 70.4934,82 and "
         "79,73.4934; line 79,48"},
    };
    for (const Row& row : rows) {
        const auto fill = MarkGeometry::fillCommands(row.app);
        const auto stroke = MarkGeometry::strokeCommands(row.app);
        EXPECT_TRUE(same(fill, parse(row.fill))) << row.app.rawValue() << ": " << describe(fill);
        EXPECT_TRUE(same(stroke, parse(row.stroke))) << row.app.rawValue() << ": " << describe(stroke);
    }
    EXPECT_EQ(MarkGeometry::strokeWidth, 15);
    EXPECT_EQ(MarkGeometry::strokeMiterLimit, 10);
}

// Smallest distance from p to any segment of the given polylines; subpaths are never joined to one
// another.
double distance(QPointF p, const QList<QPolygonF>& line) {
    double best = 1e9;
    for (const QPolygonF& polygon : line) {
        for (qsizetype i = 0; i < polygon.size(); ++i) {
            const QPointF a = polygon[i];
            // At a polygon's last point b equals a, so the segment collapses to that point.
            const QPointF b = polygon[std::min(i + 1, polygon.size() - 1)];
            const QPointF ab = b - a;
            const double length2 = QPointF::dotProduct(ab, ab);
            // The projection is clamped to the segment; a zero-length segment measures to its
            // start.
            const double t = length2 > 0 ? std::clamp(QPointF::dotProduct(p - a, ab) / length2, 0.0, 1.0) : 0;
            const QPointF d = p - (a + t * ab);
            best = std::min(best, std::hypot(d.x(), d.y()));
        }
    }
    return best;
}

// The device icons as the menu bar (18 points, line 2) and the menus (16 points, line 1.6) ask for them,
// on a 4x screen: every pixel whose centre lies well inside the stroke around the table's centre line is
// covered, every pixel well outside it is empty. Moving any part of a glyph breaks this.
TEST(GlyphTable, DeviceImagesCoverExactlyTheirStrokes) {
    struct Size {
        int points;
        qreal lineWidth;
    };
    const Size sizes[] = {{18, 2}, {16, 1.6}};
    constexpr int ratio = 4;
    // The first three rows are the device icons.
    for (const GlyphRow& row : {glyphRows[0], glyphRows[1], glyphRows[2]}) {
        // The reference centre line is flattened into polygons for the distance checks.
        const QList<QPolygonF> line = parseTable(row.commands).path.toSubpathPolygons();
        for (const Size& size : sizes) {
            const QImage image = row.name.image(size.points, Qt::black, false, size.lineWidth)
                                     .pixmap(QSize(size.points, size.points), ratio)
                                     .toImage()
                                     .convertToFormat(QImage::Format_ARGB32);
            // 18 points at 4x give 72 pixels; the 16-point size gives 64.
            ASSERT_EQ(image.width(), size.points * ratio);
            // At 72 pixels one pixel is 24/72 = 1/3 of a grid unit; distances and the line width
            // are both measured in grid units.
            const double unitsPerPixel = 24.0 / image.width();
            // A pixel: antialiasing on curves and the corner style stay within it.
            const double margin = unitsPerPixel;
            int inside = 0, wrongInside = 0, wrongOutside = 0;
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x) {
                    // Each pixel centre is mapped into grid units before measuring.
                    const double d = distance(QPointF(x + 0.5, y + 0.5) * unitsPerPixel, line);
                    const int alpha = qAlpha(image.pixel(x, y));
                    if (d <= size.lineWidth / 2 - margin) {
                        ++inside;
                        wrongInside += alpha < 200;
                    } else if (d >= size.lineWidth / 2 + margin) {
                        wrongOutside += alpha > 55;
                    }
                }
            }
            // At least 100 covered pixels show that the band checked is not empty, so the test
            // cannot pass on an image with nothing drawn.
            EXPECT_GT(inside, 100) << row.name.rawValue();
            EXPECT_EQ(wrongInside, 0) << row.name.rawValue() << " at " << size.points;
            EXPECT_EQ(wrongOutside, 0) << row.name.rawValue() << " at " << size.points;
        }
    }
}

} // namespace
} // namespace tw
