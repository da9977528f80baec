/*
 * Builds a picture sheet of the kit for light and dark side by side and saves it as a PNG. It
 * holds palette swatches, every glyph at 24 with its name, device glyphs at several sizes,
 * template and coloured images, marks, and type samples. Tests then read pixels at known spots on
 * the sheet to check glyph strokes, template ink and mark fills. The layout constants and anchor
 * points feed both buildPanel and the probes, so moving a piece means updating both. Further tests
 * render KitImage icons and Glyph widgets at high device pixel ratios, and check repaint on
 * appearance change and accessibility.
 */
#include "KitRig.h"
#include "Verdel/Appearance.h"
#include "Verdel/Glyph.h"
#include "Verdel/GlyphName.h"
#include "Verdel/KitImage.h"
#include "Verdel/Mark.h"
#include "Verdel/VDApp.h"
#include "Verdel/VDColor.h"
#include "Verdel/VDKitFonts.h"
#include "Verdel/VDType.h"

#include <QAccessible>
#include <QDir>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace tw {
namespace {

using SharedAppearance = kitrig::SharedSettings;
using kitrig::describe;

// A default tolerance of 10 instead of kitrig's 6, to allow for antialiased edges.
bool near(const QColor& actual, const QColor& expected, int tolerance = 10) {
    return kitrig::near(actual, expected, tolerance);
}

// Small painted pieces for the sheet.
class Panel : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // Fills with paper resolved against the panel itself, so a panel given an appearance paints
    // its own background.
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), VD::paper.resolve(this)); }
};

// A rounded rectangle in any kit colour, with a 1-point line border; the 0.5 inset keeps the
// stroke inside the widget.
class Block : public QWidget {
public:
    Block(const VDColor& colour, qreal radius, QWidget* parent)
        : QWidget(parent), colour_(colour), radius_(radius) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(VD::line.resolve(this), 1));
        painter.setBrush(colour_.resolve(this));
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius_, radius_);
    }

private:
    // Stored and resolved at paint time, so each repaint picks up the widget's current appearance.
    VDColor colour_;
    qreal radius_;
};

class TextLine : public QWidget {
public:
    // Sized from the tracked font's metrics, plus 4 points of width and 2 of height so the text is
    // not clipped.
    TextLine(const QString& text, VDType style, const VDColor& colour, QWidget* parent)
        : QWidget(parent), text_(text), style_(style), colour_(colour) {
        const QFontMetricsF metrics(style.trackedFont());
        resize(int(metrics.horizontalAdvance(text)) + 4, int(metrics.height()) + 2);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setFont(style_.trackedFont());
        painter.setPen(colour_.resolve(this));
        painter.drawText(rect(), Qt::AlignLeft | Qt::AlignTop, text_);
    }

private:
    QString text_;
    VDType style_;
    VDColor colour_;
};

// Paints an icon into its whole rect in a given mode; the disabled mode dims one of the sheet's
// images.
class IconView : public QWidget {
public:
    IconView(const QIcon& icon, int size, QIcon::Mode mode, QWidget* parent)
        : QWidget(parent), icon_(icon), mode_(mode) {
        resize(size, size);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        icon_.paint(&painter, rect(), Qt::AlignCenter, mode_);
    }

private:
    QIcon icon_;
    QIcon::Mode mode_;
};

// Layout in points: the width of one panel, the outer margin, and below it each section's top.
constexpr int panelWidth = 720;
constexpr int margin = 24;
constexpr int paletteTop = 72;
constexpr int glyphTop = 124;
// The glyph grid has 11 columns of 60 × 64 cells.
constexpr int cellWidth = 60;
constexpr int cellHeight = 64;
constexpr int columns = 11;
constexpr int bigTop = 408;
constexpr int imagesTop = 488;
constexpr int marksTop = 560;

// Column is index % 11 and row is index / 11, with the 24-point glyph centred in the 60-point cell
// by an 18-point inset. Index 13, for example, gives x = 24 + 2 × 60 + 18 = 162 and y = 124 + 64 =
// 188.
QPoint glyphCell(GlyphName name) {
    const int index = int(name.operator GlyphName::Value());
    return {margin + (index % columns) * cellWidth + (cellWidth - 24) / 2,
            glyphTop + (index / columns) * cellHeight};
}

// Where the sheet puts the pieces that the pixel checks look at, in a panel's coordinates.
const QPoint bigSpeaker(margin + 2 * 64, bigTop);
// These anchors must match buildPanel. bigSpeaker is the third 48-point glyph at a 64 step, the
// two buds are the first two images at a 40 step, and the mark is the first of VDApp::allCases.
const QPoint templateBuds(margin, imagesTop);
const QPoint colouredBuds(margin + 40, imagesTop);
const QPoint tonwellMark(margin, marksTop);

// Returns the panel owning all its children and reports the height it used through the out
// parameter.
std::unique_ptr<QWidget> buildPanel(AppearanceName appearance, int& height) {
    auto panel = std::make_unique<Panel>();
    // The appearance is set on the panel, so every child resolves its colours against it.
    Appearance::set(panel.get(), appearance);
    QWidget* p = panel.get();

    (new TextLine("Verdel · " + rawValue(appearance), VDType::title3, VD::ink, p))->move(margin, 20);
    // Puts a mono heading 18 points above the top of each section.
    const auto section = [p](const char* title, int top) {
        (new TextLine(QString::fromUtf8(title), VDType::mono, VD::inkMuted, p))->move(margin, top - 18);
    };
    section("PALETTE", paletteTop);
    section("GLYPHS 24", glyphTop);
    section("DEVICE GLYPHS 48 · 12 16 18", bigTop);
    section("IMAGES · TEMPLATE 18 · COLOUR · MENU 16 · DISABLED · MARKS 16 · 32", imagesTop);
    section("MARKS 64 · ON LOUD 56 · ACCENT 32", marksTop - 8);
    // One 20-point swatch per palette entry at a 24 step, with its name as tooltip.
    for (size_t i = 0; i < VDKit::palette.size(); ++i) {
        auto* swatch = new Block(VDKit::palette[i].color, 4, p);
        swatch->setGeometry(margin + int(i) * 24, paletteTop, 20, 20);
        swatch->setToolTip(VDKit::palette[i].name);
    }

    for (GlyphName name : GlyphName::allCases()) {
        const QPoint cell = glyphCell(name);
        (new Glyph(name, 24, p))->move(cell);
        auto* caption =
            new TextLine(QString::fromLatin1(name.rawValue().data(), qsizetype(name.rawValue().size())),
                         VDType::monoSmall, VD::inkMuted, p);
        // The caption is centred under the glyph: cell.x + 12 is the middle of the 24-point glyph.
        caption->move(cell.x() + 12 - caption->width() / 2, cell.y() + 30);
    }

    // Device glyphs large and at the sizes the menu bar and menus use.
    int x = margin;
    for (GlyphName name : {GlyphName::buds, GlyphName::head, GlyphName::speaker}) {
        (new Glyph(name, 48, p))->move(x, bigTop);
        x += 64;
    }
    for (GlyphName name : {GlyphName::buds, GlyphName::head, GlyphName::speaker}) {
        for (int size : {12, 16, 18}) {
            auto* glyph = new Glyph(name, size, p);
            glyph->setColor(VD::coral);
            // Small glyphs share the big row's bottom edge: y = bigTop + 48 - size.
            glyph->move(x, bigTop + 48 - size);
            x += size + 8;
        }
        x += 8;
    }

    // Images: templates follow the appearance, plain images keep their colour, disabled ones dim.
    const QColor coral = VD::coral.resolve(appearance);
    x = margin;
    struct Image {
        QIcon icon;
        int size;
        QIcon::Mode mode;
    };
    // The third argument marks a template, as the isTemplate checks below show. Templates are
    // drawn in black here and take their ink from where they are painted.
    const Image images[] = {
        {GlyphName(GlyphName::buds).image(18, Qt::black, true, 2), 18, QIcon::Normal},
        {GlyphName(GlyphName::buds).image(18, coral, false, 2), 18, QIcon::Normal},
        {GlyphName(GlyphName::head).image(18, Qt::black, true, 2), 18, QIcon::Normal},
        {GlyphName(GlyphName::speaker).image(18, Qt::black, true, 2), 18, QIcon::Normal},
        {GlyphName(GlyphName::head).image(16, Qt::black, true, 1.6), 16, QIcon::Normal},
        {GlyphName(GlyphName::head).image(16, Qt::black, true, 1.6), 16, QIcon::Disabled},
        {VDApp(VDApp::tonwell).markImage(16, Qt::black, true), 16, QIcon::Normal},
        {VDApp(VDApp::harborlift).markImage(16, Qt::black, true), 16, QIcon::Normal},
        {VDApp(VDApp::corvale).markImage(16, Qt::black, true), 16, QIcon::Normal},
        {VDApp(VDApp::tonwell).markImage(32, coral, false), 32, QIcon::Normal},
        {GlyphName(GlyphName::spark).image(32, coral, false, 1.6), 32, QIcon::Normal},
    };
    for (const Image& image : images) {
        (new IconView(image.icon, image.size, image.mode, p))->move(x, imagesTop + 32 - image.size);
        x += 40;
    }

    // Marks in ink, then each on its loud colour.
    x = margin;
    // The marks row: 64-point marks in ink at an 80 step.
    for (VDApp app : VDApp::allCases) {
        (new Mark(app, 64, p))->move(x, marksTop);
        x += 80;
    }
    // Loud tiles are 80 square and start 8 points above the row. Each holds a 56-point mark inset
    // 12 on each side (12 + 56 + 12 = 80), in the matching on-loud colour.
    for (VDApp app : VDApp::allCases) {
        auto* tile = new Block(app.loud(), 18, p);
        tile->setGeometry(x, marksTop - 8, 80, 80);
        auto* mark = new Mark(app, 56, tile);
        mark->setColor(app.onLoud());
        mark->move(12, 12);
        x += 96;
    }
    // Then a smaller accent-coloured mark for each app.
    for (VDApp app : VDApp::allCases) {
        auto* mark = new Mark(app, 32, p);
        mark->setColor(app.accent());
        mark->move(x, marksTop + 16);
        x += 40;
    }

    // Type samples begin 112 points below the marks row, one line each, with 6 points between.
    int y = marksTop + 112;
    section("TYPE", y);
    for (VDType style : VDType::allCases) {
        const QString raw = QString::fromLatin1(style.rawValue().data(), qsizetype(style.rawValue().size()));
        // Hero and display are too large for the full sample, so they show a single word.
        const bool big = style == VDType::hero || style == VDType::display;
        const QString sample =
            big ? QStringLiteral("Tonwell") : raw + QStringLiteral(" · Left 82% – Case 40% · 0123456789");
        auto* label = new TextLine(sample, style, style == VDType::caption ? VD::inkMuted : VD::ink, p);
        label->move(margin, y);
        y += label->height() + 6;
    }
    // The panel is as tall as its last line plus the margin; that height is also reported to the
    // caller.
    height = y + margin;
    panel->resize(panelWidth, height);
    return panel;
}

// The sheet is built once for the whole suite in SetUpTestSuite and kept in static members. The
// panels are destroyed when setup returns; only the image survives.
class PictureSheet : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Fonts come from the built app bundle's resources.
        VDKitFonts::registerFonts(TW_BINARY_DIR "/Tonwell.app/Contents/Resources");
        const AppearanceName appearances[] = {AppearanceName::light, AppearanceName::dark};
        std::vector<std::unique_ptr<QWidget>> panels;
        int height = 0;
        for (AppearanceName appearance : appearances) {
            int h = 0;
            panels.push_back(buildPanel(appearance, h));
            // Both panels are stretched to the taller height so the sheet has one uniform bottom.
            height = std::max(height, h);
        }
        // Two panels wide, at 2 device pixels per point.
        sheet = QImage(QSize(panelWidth * 2, height) * scale, QImage::Format_ARGB32_Premultiplied);
        sheet.setDevicePixelRatio(scale);
        sheet.fill(Qt::transparent);
        QPainter painter(&sheet);
        for (size_t i = 0; i < panels.size(); ++i) {
            panels[i]->resize(panelWidth, height);
            // The second, dark panel is drawn one panel width to the right.
            panels[i]->render(&painter, QPoint(int(i) * panelWidth, 0));
        }
        painter.end();
        QDir().mkpath(TW_BINARY_DIR "/pictures");
        // Saving only sets a flag checked by the first test; the others sample the in-memory sheet
        // either way.
        saved = sheet.save(TW_BINARY_DIR "/pictures/verdel-kit.png");
    }

    // The colour at a point of the light (0) or dark (1) panel.
    static QColor at(int panel, QPointF point) {
        // Offsets by the panel, scales to device pixels and rounds to the nearest pixel.
        // kitrig::at truncates instead.
        const QPointF device = (point + QPointF(panel * panelWidth, 0)) * scale;
        return sheet.pixelColor(device.toPoint());
    }

    static constexpr int scale = 2;
    static inline QImage sheet;
    static inline bool saved = false;
};

TEST_F(PictureSheet, IsSavedInTheBuildFolder) {
    EXPECT_TRUE(saved);
}

// Probes are in points within a glyph's 24-point cell: each point must show ink where a stroke
// lies, or paper where it must not.
TEST_F(PictureSheet, GlyphStrokesLieWhereTheTablePutsThem) {
    for (int panel : {0, 1}) {
        const AppearanceName appearance = panel == 0 ? AppearanceName::light : AppearanceName::dark;
        const QColor ink = VD::ink.resolve(appearance);
        const QColor paper = VD::paper.resolve(appearance);
        struct Probe {
            GlyphName name;
            QPointF point;
            bool stroke;
        };
        const Probe probes[] = {
            {GlyphName::minus, {12, 12}, true},   {GlyphName::minus, {12, 8}, false},
            {GlyphName::plus, {12, 8}, true},     {GlyphName::plus, {7, 7}, false},
            {GlyphName::close, {12, 12}, true},   {GlyphName::close, {12, 7}, false},
            {GlyphName::info, {12, 3}, true},     {GlyphName::info, {12, 9.5}, false},
            {GlyphName::arrow, {18.9, 12}, true}, {GlyphName::check, {9.5, 17}, true},
            {GlyphName::play, {7.5, 12}, true},   {GlyphName::play, {11, 12}, false},
        };
        for (const Probe& probe : probes) {
            const QColor colour = at(panel, glyphCell(probe.name) + probe.point);
            EXPECT_TRUE(near(colour, probe.stroke ? ink : paper))
                << probe.name.rawValue() << " at " << probe.point.x() << "," << probe.point.y()
                << " in panel " << panel << ": " << describe(colour);
        }
        // The speaker's tweeter is a round dot of the stroke's width (48 px glyph: 3.2 px wide).
        const QPointF dot = QPointF(bigSpeaker) + QPointF(24, 14.5);
        EXPECT_TRUE(near(at(panel, dot), ink)) << describe(at(panel, dot));
        EXPECT_TRUE(near(at(panel, dot + QPointF(0, 2.5)), paper))
            << describe(at(panel, dot + QPointF(0, 2.5)));
    }
}

TEST_F(PictureSheet, TemplateImagesTakeTheAppearanceAndPlainOnesKeepTheirColour) {
    // The stem of the left bud: x = 9, y 11.5 to 19 in glyph units, 0.75 px per unit.
    const QPointF stem(9 * 0.75, 15 * 0.75);
    for (int panel : {0, 1}) {
        const AppearanceName appearance = panel == 0 ? AppearanceName::light : AppearanceName::dark;
        const QColor templ = at(panel, QPointF(templateBuds) + QPointF(0, 14) + stem);
        const QColor plain = at(panel, QPointF(colouredBuds) + QPointF(0, 14) + stem);
        // A tolerance of 24 absorbs antialiasing on a thin stroke at 2×.
        EXPECT_TRUE(near(templ, VD::ink.resolve(appearance), 24)) << describe(templ);
        EXPECT_TRUE(near(plain, VD::coral.resolve(appearance), 24)) << describe(plain);
    }
}

TEST_F(PictureSheet, MarksFillTheirShapes) {
    for (int panel : {0, 1}) {
        const AppearanceName appearance = panel == 0 ? AppearanceName::light : AppearanceName::dark;
        // The tall bar of the tonwell mark at 64: x 24.5 to 39.5, y 5.5 to 58.5.
        EXPECT_TRUE(near(at(panel, QPointF(tonwellMark) + QPointF(32, 32)), VD::ink.resolve(appearance)));
        EXPECT_TRUE(near(at(panel, QPointF(tonwellMark) + QPointF(32, 3)), VD::paper.resolve(appearance)));
        EXPECT_TRUE(near(at(panel, QPointF(tonwellMark) + QPointF(22.5, 32)), VD::paper.resolve(appearance)));
    }
}

// Counts the alpha-covered pixels of one row between two columns.
int coveredRun(const QImage& image, int row, int from, int to) {
    int count = 0;
    for (int x = from; x < to; ++x)
        count += qAlpha(image.pixel(x, row)) >= 128 ? 1 : 0;
    return count;
}

// An 18-point icon at 4× is 72 pixels, or 3 pixels per glyph unit. A 1.5-point stroke is then 6
// pixels wide, and the check accepts 5 to 7.
TEST(KitImages, HeadAtEighteenWithLineWidthTwoStrokesOnePointFiveWide) {
    SharedAppearance shared(AppearanceName::light);
    const QIcon icon = GlyphName(GlyphName::head).image(18, Qt::black, true, 2);
    EXPECT_TRUE(KitImage::isTemplate(icon));
    EXPECT_FALSE(KitImage::isTemplate(GlyphName(GlyphName::head).image(18, Qt::black, false, 2)));
    // Only the 18-point size is listed as available.
    EXPECT_EQ(icon.availableSizes(), QList<QSize>{QSize(18, 18)});
    const QPixmap pixmap = icon.pixmap(QSize(18, 18), 4.0);
    ASSERT_EQ(pixmap.devicePixelRatio(), 4.0);
    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(image.size(), QSize(72, 72));
    // 3 device pixels per glyph unit; the band's left side runs down x = 4 between y 12 and 15, and the ear
    // cup's stroke begins at 12.5: row 36 (y 12.17) crosses the band alone.
    const int run = coveredRun(image, 36, 0, 36);
    EXPECT_GE(run, 5);
    EXPECT_LE(run, 7);
    // x = 12 pixels is the band's 4 units times 3, on the stroke.
    EXPECT_TRUE(near(image.pixelColor(12, 36), VD::ink.resolve(AppearanceName::light)))
        << describe(image.pixelColor(12, 36));
    // The same icon in another size draws afresh, not a scaled copy.
    const QImage large = icon.pixmap(QSize(36, 36), 4.0).toImage();
    // At 36 points and 4× there are 6 pixels per unit. Row 73 is about the same height as row 36
    // before, and the stroke should span 11 to 13 pixels.
    EXPECT_GE(coveredRun(large, 73, 0, 72), 11);
    EXPECT_LE(coveredRun(large, 73, 0, 72), 13);
}

// A template image takes the ink of the panel it is painted into, whatever the program's appearance: a
// dark panel in a light program draws light ink, and the other way round.
TEST(KitImages, TemplateInkFollowsThePanelNotTheProgram) {
    // Each case pairs a program appearance with the opposite panel appearance, so ink from the
    // wrong one would fail.
    struct Case {
        AppearanceName program;
        AppearanceName panel;
    };
    const Case cases[] = {
        {AppearanceName::light, AppearanceName::dark},
        {AppearanceName::dark, AppearanceName::light},
        {AppearanceName::lightHighContrast, AppearanceName::darkHighContrast},
    };
    for (const Case& c : cases) {
        // Each iteration forces the program's appearance and restores it when the iteration ends.
        SharedAppearance shared(c.program);
        Panel panel;
        panel.resize(40, 40);
        Appearance::set(&panel, c.panel);
        // The icon sits one plain widget deeper: the appearance is found along the parents.
        auto* row = new QWidget(&panel);
        row->setGeometry(4, 4, 32, 32);
        auto* view =
            new IconView(GlyphName(GlyphName::buds).image(18, Qt::black, true, 2), 18, QIcon::Normal, row);
        view->move(7, 7);
        QImage image(QSize(40, 40) * 4, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(4);
        image.fill(Qt::transparent);
        panel.render(&image);
        // The left bud's stem: x = 9, y 11.5 to 19 in glyph units, 0.75 px per unit.
        const QPointF stem = QPointF(11, 11) + QPointF(9, 15) * 0.75;
        // Multiplied by 4 for device pixels, then rounded to a pixel.
        const QColor colour = image.pixelColor((stem * 4).toPoint());
        EXPECT_TRUE(near(colour, VD::ink.resolve(c.panel), 24))
            << rawValue(c.panel).toStdString() << " panel in a " << rawValue(c.program).toStdString()
            << " program: " << describe(colour);
        // Device pixel (8, 8) is point (2, 2), outside the row, so it shows the panel's paper.
        EXPECT_TRUE(near(image.pixelColor(QPoint(8, 8)), VD::paper.resolve(c.panel)));
    }
}

// Painting icons through an inactive QPainter must produce no output and no message above debug
// level.
TEST(KitImages, NothingToPaintIntoDrawsNothingAndWarnsNothing) {
    // A static counter, because the handler is a captureless lambda that converts to a plain
    // function pointer. It is reset here since statics keep their value across runs.
    static int warnings = 0;
    warnings = 0;
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType type, const QMessageLogContext&, const QString&) { warnings += type != QtDebugMsg; });
    QPainter inactive;
    VDApp(VDApp::tonwell).markImage(16, Qt::black, true).paint(&inactive, QRect(0, 0, 16, 16));
    GlyphName(GlyphName::head).image(16, Qt::black, true, 1.6).paint(&inactive, QRect(0, 0, 16, 16));
    // The previous handler is restored before the expectation.
    qInstallMessageHandler(previous);
    EXPECT_EQ(warnings, 0);
}

TEST(GlyphView, SpeakerAtTwelveStrokesPointEightAndDrawsARoundTweeter) {
    // A 12-point glyph rendered into a 96-pixel image at 8× gives 4 pixels per unit. Row 48 is the
    // glyph's vertical middle.
    Glyph glyph(GlyphName::speaker, 12);
    EXPECT_EQ(glyph.size(), QSize(12, 12));
    QImage image(96, 96, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(8);
    image.fill(Qt::transparent);
    glyph.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    image = image.convertToFormat(QImage::Format_ARGB32);
    // 4 device pixels per glyph unit: the cabinet's left side at x = 6 units is 0.8 x 8 = 6.4 pixels wide.
    const int run = coveredRun(image, 48, 0, 32);
    EXPECT_GE(run, 6);
    EXPECT_LE(run, 7);
    // The tweeter at (12, 7.25): covered 2.5 pixels up and down (a dot, not a hairline), empty at its
    // diagonal corners (round, not square).
    const QPoint dot(48, 29);
    for (QPoint offset : {QPoint(0, 0), QPoint(0, -2), QPoint(0, 2), QPoint(-2, 0), QPoint(2, 0)})
        EXPECT_GE(qAlpha(image.pixel(dot + offset)), 128) << offset.x() << "," << offset.y();
    // The diagonal offsets lie about 4.2 pixels from the centre, covered by a square dot but not
    // by a round one of that width.
    for (QPoint offset : {QPoint(3, 3), QPoint(-3, -3), QPoint(0, 5)})
        EXPECT_LT(qAlpha(image.pixel(dot + offset)), 80) << offset.x() << "," << offset.y();
}

TEST(GlyphView, RedrawsWhenTheAppearanceChangesAndStaysOutOfAccessibility) {
    // The same counting filter as kitrig's, declared locally.
    class PaintCounter : public QObject {
    public:
        int paints = 0;
        bool eventFilter(QObject*, QEvent* event) override {
            paints += event->type() == QEvent::Paint;
            return false;
        }
    };
    QWidget window;
    window.resize(100, 60);
    auto* glyph = new Glyph(GlyphName::wifi, 24, &window);
    auto* mark = new Mark(VDApp::corvale, 32, &window);
    mark->move(40, 0);
    PaintCounter counter;
    glyph->installEventFilter(&counter);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Pending paints from the first show are drained before the baseline is taken.
    QCoreApplication::processEvents();
    const int before = counter.paints;
    {
        // Switches to the opposite of the current shared appearance, so there is always a real
        // change; leaving the block restores it.
        SharedAppearance shared(Appearance::shared().dark() ? AppearanceName::light : AppearanceName::dark);
        QCoreApplication::processEvents();
        EXPECT_GT(counter.paints, before);
    }
    QAccessibleInterface* glyphAccess = QAccessible::queryAccessibleInterface(glyph);
    ASSERT_NE(glyphAccess, nullptr);
    // The glyph is hidden from accessibility, while the mark keeps its app name.
    EXPECT_TRUE(glyphAccess->state().invisible);
    QAccessibleInterface* markAccess = QAccessible::queryAccessibleInterface(mark);
    ASSERT_NE(markAccess, nullptr);
    EXPECT_EQ(markAccess->text(QAccessible::Name), "Corvale");
}

} // namespace
} // namespace tw
