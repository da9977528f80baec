/*
 * Checks the Verdel grouped settings rows against layout numbers, the accessibility tree and the
 * pixels Qt draws itself. Most tests put rows into a VDGroup inside PageRig, lay the window out at
 * a width, then read back rects, heights and accessible children. Pixel tests render a kit widget
 * and a Reference widget that draws the same thing with plain QPainter calls, then compare the
 * images; many draw twice so the second drawing comes from what the first kept. buildRows fills a
 * sample page with boxes, rows, switch rows and a note, and RowSheet checks that page is saved and
 * that its box takes the column width.
 */
#include "SheetRig.h"
#include "Verdel/KitPainter.h"
#include "Verdel/KitWrappedText.h"
#include "Verdel/VDButtonStyle.h"
#include "Verdel/VDDisc.h"
#include "Verdel/VDGroup.h"
#include "Verdel/VDRow.h"
#include "Verdel/VDRowButtonStyle.h"
#include "Verdel/VDRule.h"
#include "Verdel/VDSidebarItem.h"
#include "Verdel/VDStatus.h"
#include "Verdel/VDSwitch.h"
#include "Verdel/VDType.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <memory>

namespace tw {
namespace {

using namespace kitrig;

// Wraps at the narrow widths used below (300, 232 and 180) yet fits one line at 4000; it serves as
// title, detail and note text.
const QString longTitle =
    "Keep the microphone of the Mac itself while no call needs the headphone microphone at all";

// A top-level window holding one box in a column, as a settings page holds its boxes.
struct PageRig {
    // The window owns the column layout and, through it, the group, so both go when the rig does.
    QWidget window;
    VDGroup* group;
    explicit PageRig(const QList<QWidget*>& rows) {
        auto* column = new QVBoxLayout(&window);
        // Zero margins make the group as wide as the window, so the trailing checks can count from
        // 400 directly.
        column->setContentsMargins(0, 0, 0, 0);
        group = new VDGroup(rows);
        column->addWidget(group);
        // The stretch takes any spare height, so the group stays at its own height instead of
        // filling the window.
        column->addStretch();
    }
    // Lays the window out at `width`, as tall as its content says it needs there.
    void layOut(int width) {
        // The window's heightForWidth asks its layout, so rows that wrap make the window taller at
        // narrow widths; processEvents lets the pending layout run before the test reads any
        // geometry.
        window.resize(width, window.heightForWidth(width));
        window.show();
        QCoreApplication::processEvents();
    }
};

// One row setup: titleLeft is the expected x of the title and hasDetail whether detail() should
// come back set.
struct RowCase {
    const char* name;
    std::optional<GlyphName> glyph;
    std::optional<QString> detail;
    int titleLeft;
    bool hasDetail;
};

TEST(GroupedRow, TitleStartsAfterPaddingAndDiscAndTheTrailingViewKeepsToTheEnd) {
    // With a glyph the disc sits at x 16 and is 28 wide, ending at 44, so a title at 56 starts 12
    // past it; without a glyph the title starts at the 16 padding. An empty detail string counts
    // as no detail, so that row stays 40 high.
    const RowCase cases[] = {
        {"glyph, no detail", GlyphName::head, std::nullopt, 56, false},
        {"no glyph", std::nullopt, std::nullopt, 16, false},
        {"empty detail", GlyphName::mic, QString(), 56, false},
        {"detail", std::nullopt, QString("Built-in"), 16, true},
    };
    for (const RowCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fixed size makes the trailing view's right edge and centre predictable.
        auto* trailing = new QWidget;
        trailing->setFixedSize(30, 20);
        auto* row = new VDRow(c.glyph, "Start", c.detail, trailing);
        PageRig rig({row});
        rig.layOut(400);
        EXPECT_EQ(row->titleRect().left(), c.titleLeft);
        EXPECT_EQ(row->detail().has_value(), c.hasDetail);
        // QRect::right is inclusive, so right() + 1 is the first column past the view; it must end
        // 16 short of the 400 edge.
        EXPECT_EQ(trailing->geometry().right() + 1, 400 - 16);
        EXPECT_EQ(trailing->geometry().center().y(), row->rect().center().y());
        if (!c.hasDetail) {
            // Rows with a detail may grow past 40 but never fall below it.
            EXPECT_EQ(row->height(), 40);
        } else {
            EXPECT_GE(row->height(), 40);
        }
        if (c.glyph) {
            // A 28 high disc at y 6 leaves 6 above and 6 below in a 40 row, so it is centred.
            EXPECT_EQ(row->disc()->geometry(), QRect(16, 6, 28, 28));
        }
    }
}

TEST(GroupedRow, WrappedTextGrowsTheRowTheBoxAndTheWindow) {
    auto* trailing = new QWidget;
    trailing->setFixedSize(36, 22);
    auto* row =
        new VDRow(GlyphName::mic, longTitle, QString("Music stays in full quality") + longTitle, trailing);
    // No glyph, detail or trailing view, so this row should stay at the minimum 40.
    auto* plain = new VDRow(std::nullopt, "Short", std::nullopt, nullptr);
    PageRig rig({row, new VDRule(0), plain});

    // Laying out wide first and then narrow makes the same widgets re-measure when they are
    // narrowed.
    rig.layOut(900);
    const int wide = rig.window.height();
    rig.layOut(300);
    const int narrow = rig.window.height();
    EXPECT_GT(narrow, wide + 30);
    EXPECT_GT(row->height(), 40);
    // Nothing is cut: each text has the height its lines need at the width it got, inside the row.
    const std::pair<QRect, WrappedWords> texts[] = {
        {row->titleRect(), WrappedWords(row->title(), VDType(VDType::textStrong).trackedFont())},
        {row->detailRect(), WrappedWords(*row->detail(), VDType(VDType::caption).trackedFont())}};
    for (const auto& [rect, words] : texts) {
        // A height above one line's proves the text really wrapped at 300; bottom + 1 is the first
        // row below the rect, which must stay at least 6 above the row's bottom.
        EXPECT_EQ(rect.height(), words.height(rect.width()));
        EXPECT_GT(rect.height(), QFontMetrics(words.font()).height());
        EXPECT_LE(rect.bottom() + 1, row->height() - 6);
    }
    // The disc and the trailing view stay centred; the box holds every row and rule.
    EXPECT_NEAR(row->disc()->geometry().center().y(), row->rect().center().y(), 1);
    EXPECT_NEAR(trailing->geometry().center().y(), row->rect().center().y(), 1);
    // The rule adds 1 between the rows, and the plain row keeps 40 though its neighbour grew.
    EXPECT_EQ(rig.group->height(), row->height() + 1 + plain->height());
    EXPECT_EQ(plain->height(), 40);
}

TEST(GroupedRow, NoteStartsSixteenInAndWrapsShortOfTheTrailingSixteen) {
    // Measured on its own, without a window or layout.
    VDNote note(longTitle);
    const QFontMetrics metrics(note.font());
    EXPECT_EQ(note.font().pixelSize(), 11);
    EXPECT_EQ(note.contentsRect().left(), 16);
    EXPECT_EQ(note.heightForWidth(4000), metrics.height());
    // At 232 points 200 are left for the text.
    EXPECT_GT(note.heightForWidth(232), 2 * metrics.height());
    // At 232 the note keeps 16 on each side, 232 - 16 - 16 = 200, so its height must match Qt's
    // word-wrapped bounding rect 200 wide.
    EXPECT_EQ(note.heightForWidth(232),
              metrics.boundingRect(QRect(0, 0, 200, 10000), Qt::TextWordWrap, longTitle).height());
}

TEST(GroupedRow, SwitchRowIsAToggleNamedByItsTitleThatWritesThroughItsSetter) {
    SharedSettings motion(std::nullopt, true);
    bool setting = false;
    int writes = 0;
    // The getter reads setting and the setter writes it and counts, so the test can tell a real
    // write from a mere refresh.
    auto* row = new VDSwitchRow(
        "Keep music quality", QString("Holds the input on the Mac"), GlyphName::levels,
        [&] { return setting; },
        [&](bool on) {
            setting = on;
            ++writes;
        });
    PageRig rig({row});
    rig.layOut(400);
    // Waits until the window is exposed so the mouse click reaches a shown widget.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&rig.window));

    QAccessibleInterface* toggle = QAccessible::queryAccessibleInterface(row->toggle());
    ASSERT_NE(toggle, nullptr);
    EXPECT_EQ(toggle->role(), QAccessible::CheckBox);
    EXPECT_EQ(toggle->text(QAccessible::Name), "Keep music quality");
    EXPECT_TRUE(toggle->state().checkable);
    EXPECT_FALSE(toggle->state().checked);

    // A click at (18, 11) inside the toggle writes once through the setter, and the accessible
    // state follows.
    QTest::mouseClick(row->toggle(), Qt::LeftButton, {}, QPoint(18, 11));
    EXPECT_TRUE(setting);
    EXPECT_EQ(writes, 1);
    EXPECT_TRUE(toggle->state().checked);

    // A value changed elsewhere shows once the caller asks, and writes nothing.
    setting = false;
    row->refresh();
    EXPECT_FALSE(toggle->state().checked);
    EXPECT_EQ(writes, 1);

    // A screen reader flips it through its actions, and each flip writes as a click does.
    QAccessibleActionInterface* actions = toggle->actionInterface();
    ASSERT_NE(actions, nullptr);
    // The toggle action and then the press action each flip the value, true and then false, taking
    // writes from 1 to 3.
    actions->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_TRUE(setting);
    actions->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_FALSE(setting);
    EXPECT_EQ(writes, 3);
    EXPECT_FALSE(toggle->state().checked);

    // A disabled box disables its rows: a click writes nothing.
    rig.group->setEnabled(false);
    QTest::mouseClick(row->toggle(), Qt::LeftButton, {}, QPoint(18, 11));
    // The accessible toggle writes nothing either, and the toggle reports itself disabled through
    // its box.
    actions->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_EQ(writes, 3);
    EXPECT_TRUE(toggle->state().disabled);
}

TEST(GroupedRow, RowIsAContainerWhoseTextsAndControlStaySeparate) {
    auto* row = new VDRow(
        GlyphName::head, "Headphones", QString("Connected"),
        new VDButton("Connect",
                     VDButtonStyle(VDButtonStyle::Variant::secondary, VDButtonStyle::Size::sm, false), {}));
    // The window is never laid out: the accessible tree is read without showing it.
    PageRig rig({row});
    QAccessibleInterface* access = QAccessible::queryAccessibleInterface(row);
    ASSERT_NE(access, nullptr);
    EXPECT_EQ(access->role(), QAccessible::Grouping);
    QStringList seen;
    // A std::function lets the lambda call itself, so texts nested below the row's direct children
    // are reached too.
    std::function<void(QAccessibleInterface*)> walk = [&](QAccessibleInterface* node) {
        for (int i = 0; i < node->childCount(); ++i) {
            QAccessibleInterface* child = node->child(i);
            if (child->role() == QAccessible::StaticText || child->role() == QAccessible::Button)
                seen << child->text(QAccessible::Name);
            walk(child);
        }
    };
    walk(access);
    // Exactly 3 means no text shows up twice; the names seen are printed on failure.
    EXPECT_EQ(seen.size(), 3) << seen.join(", ").toStdString();
    EXPECT_TRUE(seen.contains("Headphones"));
    EXPECT_TRUE(seen.contains("Connected"));
    EXPECT_TRUE(seen.contains("Connect"));
}

// A row draws its texts; a screen reader still meets each as static text where it is drawn, and a detail
// line that changes, comes or goes changes what it meets as the row follows it.
TEST(GroupedRow, DetailLineChangesComesAndGoesForTheEyeAndTheScreenReader) {
    auto* row = new VDRow(std::nullopt, "Launch at login", QString("Off"), nullptr);
    PageRig rig({row});
    rig.layOut(300);
    QAccessibleInterface* access = QAccessible::queryAccessibleInterface(row);
    ASSERT_NE(access, nullptr);
    // Reads direct children only, so the texts must hang from the row itself.
    const auto texts = [&] {
        QStringList names;
        for (int i = 0; i < access->childCount(); ++i)
            if (access->child(i)->role() == QAccessible::StaticText)
                names << access->child(i)->text(QAccessible::Name);
        return names;
    };
    EXPECT_EQ(texts(), QStringList({"Launch at login", "Off"}));
    // Child 1 is the detail, since the title comes first.
    QAccessibleInterface* detail = access->child(1);
    // Accessible rects are in screen coordinates, hence mapToGlobal of the detail rect's top-left
    // corner.
    EXPECT_EQ(detail->rect(), QRect(row->mapToGlobal(row->detailRect().topLeft()), row->detailRect().size()));
    // Hit-testing the centre and asking for the index must both lead back to the same child.
    EXPECT_EQ(access->childAt(detail->rect().center().x(), detail->rect().center().y()), detail);
    EXPECT_EQ(access->indexOfChild(detail), 1);

    row->setDetail(longTitle);
    // Lets the row's update land before it is laid out again at the same width.
    QCoreApplication::processEvents();
    rig.layOut(300);
    EXPECT_EQ(texts(), QStringList({"Launch at login", longTitle}));
    EXPECT_GT(row->height(), 40);
    EXPECT_EQ(
        row->detailRect().height(),
        WrappedWords(longTitle, VDType(VDType::caption).trackedFont()).height(row->detailRect().width()));

    // An empty string removes the detail: detail() returns nullopt, one static text is left and
    // the row goes back to 40.
    row->setDetail(QString());
    QCoreApplication::processEvents();
    rig.layOut(300);
    EXPECT_EQ(texts(), QStringList({"Launch at login"}));
    EXPECT_EQ(row->detail(), std::nullopt);
    EXPECT_EQ(row->height(), 40);

    row->setDetail("On");
    QCoreApplication::processEvents();
    rig.layOut(300);
    EXPECT_EQ(texts(), QStringList({"Launch at login", "On"}));
    // The returning detail sits below the title rather than over it.
    EXPECT_LT(row->titleRect().bottom(), row->detailRect().top());
}

// The pressed highlight spans its row, so it meets the corners: the lower row is pressed, the upper not.
TEST(GroupedRow, BoxClipsAPressedRowToTheRoundedOutlineAndDrawsItsBorderOverIt) {
    QWidget page;
    // Light appearance, so the colours resolved below with AppearanceName::light are the ones
    // drawn.
    Appearance::set(&page, AppearanceName::light);
    QList<QWidget*> rows;
    for (int i = 0; i < 2; ++i) {
        auto* label = new QWidget;
        label->setFixedHeight(40);
        // Two 40 high row buttons fill the 80 high box.
        rows.append(new VDRowButton(label, {}));
    }
    auto* group = new VDGroup(rows, &page);
    group->setGeometry(0, 0, 200, 80);
    page.resize(200, 80);
    // Only the lower row is pressed.
    static_cast<VDRowButton*>(rows[1])->setDown(true);
    // Rendered at scale 4 over white so fractional sample points fall on separate device pixels.
    const QImage image = render(page, 4, Qt::white);
    const QColor surface = over(VD::surface.resolve(AppearanceName::light), Qt::white);
    // Expected colours are built up in layers: surface over white, then chip over surface.
    const QColor chip = over(VD::chip.resolve(AppearanceName::light), surface);
    EXPECT_TRUE(near(at(image, {100, 20}), surface)) << describe(at(image, {100, 20}));
    EXPECT_TRUE(near(at(image, {100, 60}), chip)) << describe(at(image, {100, 60}));
    // Points 0.3 in from the bottom corners lie outside the rounded outline, so they must show the
    // white background, not the pressed chip.
    for (const QPointF corner : {QPointF(0.3, 79.7), QPointF(199.7, 79.7)})
        EXPECT_TRUE(near(at(image, corner), Qt::white)) << describe(at(image, corner));
    const QColor edge = at(image, {0.1, 60});
    // At x 0.1 inside the pressed row the pixel must be the line over the chip, within 8, so the
    // border was drawn after the row.
    EXPECT_TRUE(near(edge, over(VD::line.resolve(AppearanceName::light), chip), 8)) << describe(edge);
}

// The largest difference of one channel between two images of one size.
int largestDifference(const QImage& a, const QImage& b) {
    // Loops over a's size, so b must be at least as large; alpha counts too, so transparent
    // renders compare fully.
    int largest = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    return largest;
}

// Draws through a function, as a reference for what a kit widget draws.
class Reference : public QWidget {
public:
    // The function gets the widget each paint, so it always draws to the current size.
    explicit Reference(std::function<void(QPainter&, QWidget&)> draw) : draw_(std::move(draw)) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        draw_(painter, *this);
    }

private:
    std::function<void(QPainter&, QWidget&)> draw_;
};

// A page gives its spare height to what follows its boxes; rows and boxes stay as tall as they need.
TEST(GroupedRow, RowsAndBoxesTakeNoSpareHeightFromThePage) {
    // A plain switch row with an empty setter; only its height matters here.
    auto* plain = new VDSwitchRow("Media keys", std::nullopt, std::nullopt, [] { return true; }, {});
    auto* detailed = new VDRow(GlyphName::key, "Disabled box", QString("Everything in it dims"), nullptr);
    PageRig rig({plain, new VDRule(0), detailed});
    // 600 is more than the content needs, leaving spare height the rows must not take.
    rig.window.resize(372, 600);
    rig.window.show();
    QCoreApplication::processEvents();
    // Each row gets its own height for 372, but never less than 40.
    EXPECT_EQ(plain->height(), std::max(40, plain->heightForWidth(372)));
    EXPECT_EQ(detailed->height(), std::max(40, detailed->heightForWidth(372)));
    EXPECT_EQ(rig.group->height(), plain->height() + 1 + detailed->height());
    // The texts stay centred in their row.
    const QRect title = detailed->titleRect();
    const QRect detail = detailed->detailRect();
    // The gap above the title must match the gap below the detail within 1; in a 56 row with the
    // title at top 10, the detail must end near bottom 45, since 56 - 45 - 1 = 10.
    EXPECT_LE(std::abs(title.top() - (detailed->height() - detail.bottom() - 1)), 1);
}

// Wrapped text keeps its layouts between widgets; what it draws must stay what Qt draws for the text.
TEST(GroupedRow, WrappedTextDrawsTheSamePixelsAsQtsWrappedText) {
    struct Case {
        const char* name;
        QString text;
        int width;
    };
    const Case cases[] = {
        {"one line", "Keep music quality", 300},
        {"wrapped", longTitle, 180},
        {"breaks inside words", "Unbreakablewordsthatarelongerthantheirbox", 60},
        {"line breaks, tabs and returns", "First line\nsecond\tline\r\nthird", 200},
        {"ampersand", "Sound & Vision && more", 200},
        {"empty", "", 100},
    };
    for (const Case& c : cases)
        for (const int scale : {1, 2}) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(scale));
            for (int round = 0; round < 2; ++round) {
                // The second round draws from the layouts the first one kept.
                KitWrappedText text(c.text, VDType::caption, VD::ink);
                // With margins 3, 2, 5, 1 the reference draws from x 3 and y 2, with width - 8 (3
                // + 5) and height - 3 (2 + 1).
                text.setContentsMargins(3, 2, 5, 1);
                // 4 spare pixels of height check that the text stays at the top rather than being
                // spread out.
                text.resize(c.width, text.heightForWidth(c.width) + 4);
                Reference qt([&](QPainter& painter, QWidget& widget) {
                    painter.setRenderHint(QPainter::TextAntialiasing);
                    painter.setFont(text.font());
                    painter.setPen(VD::ink.resolve(AppearanceName::light));
                    painter.drawText(QRectF(QRect(3, 2, widget.width() - 8, widget.height() - 3)),
                                     Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap | Qt::TextDontClip,
                                     c.text);
                });
                Appearance::set(&text, AppearanceName::light);
                qt.resize(text.size());
                // The images must be equal, pixel for pixel, at both scales.
                EXPECT_EQ(render(text, scale, Qt::white), render(qt, scale, Qt::white));
            }
        }
}

// Single lines keep their layouts too; they must draw what drawText draws for the text cut to the width.
TEST(GroupedRow, SingleLinesDrawTheSamePixelsAsQtsSingleLine) {
    struct Case {
        const char* name;
        QString text;
        QRectF box;
        Qt::Alignment alignment;
    };
    const Case cases[] = {
        {"fits", "General", {10, 0, 150, 32}, Qt::AlignLeft},
        {"cut with an ellipsis", "Keep the microphone of the Mac itself", {10, 3, 90.5, 20}, Qt::AlignLeft},
        {"trailing spaces", "Audio   ", {4, 0, 150, 32}, {}},
        {"line breaks and tabs", "One\ntwo\tthree\r", {4, 0, 150, 32}, Qt::AlignLeft},
        {"taller than its box", "Clipped", {4, 6.5, 150, 9}, Qt::AlignLeft},
        {"right-aligned", "Version 1.4.2", {4, 0, 150, 32}, Qt::AlignRight},
        {"empty", "", {4, 0, 150, 32}, Qt::AlignLeft},
    };
    QFont font = VDType(VDType::text).font();
    for (const Case& c : cases)
        for (const int scale : {1, 2}) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(scale));
            const QColor ink = VD::ink.resolve(AppearanceName::light);
            Reference qt([&](QPainter& painter, QWidget&) {
                painter.setFont(font);
                painter.setPen(ink);
                // The reference cuts the text to the box width plus 0.5 with a trailing ellipsis,
                // which the kit has to match.
                const QString shown =
                    QFontMetricsF(font).elidedText(c.text, Qt::ElideRight, c.box.width() + 0.5);
                // The reference always adds vertical centring and a single line, while the kit is
                // given only the case's alignment.
                painter.drawText(c.box, int(c.alignment | Qt::AlignVCenter) | Qt::TextSingleLine, shown);
            });
            Reference kit([&](QPainter& painter, QWidget&) {
                KitPainter::text(painter, c.box, c.text, font, ink, c.alignment);
            });
            qt.resize(200, 40);
            kit.resize(200, 40);
            // The reference is rendered once, and the kit is compared with it on each of its two
            // rounds.
            const QImage expected = render(qt, scale, Qt::white);
            // The second drawing comes from the layout the first one kept.
            for (int round = 0; round < 2; ++round)
                EXPECT_EQ(render(kit, scale, Qt::white), expected);
        }
}

// Boxes copy their corners from a drawing kept for their look and fill their sides; it must look as
// the whole outline drawn at once, at every size and scale, the small ones drawn whole.
TEST(GroupedRow, RoundedBoxesLookAsTheirOutlineDrawnWhole) {
    const QColor fill = QColor(250, 250, 247);
    const QColor line = QColor(0, 0, 0, 26);
    for (const QSize size : {QSize(372, 170), QSize(178, 402), QSize(120, 40), QSize(60, 60)})
        for (const int scale : {1, 2, 3})
            for (const CornerStyle corners : {CornerStyle::continuous, CornerStyle::circular}) {
                SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()) + " at " +
                             std::to_string(scale));
                // The same 16 radius is used at every size, including the small 120 by 40 and 60
                // by 60 boxes.
                const qreal radius = 16;
                Reference kit([&](QPainter& painter, QWidget& widget) {
                    KitPainter::fillRounded(painter, QRectF(widget.rect()), radius, corners, fill);
                    KitPainter::ringRounded(painter, QRectF(widget.rect()), radius, corners, line);
                });
                Reference whole([&](QPainter& painter, QWidget& widget) {
                    painter.setRenderHint(QPainter::Antialiasing);
                    const QRectF r(widget.rect());
                    painter.fillPath(KitPainter::roundedRect(r, radius, corners), fill);
                    KitPainter::ring(
                        painter,
                        KitPainter::roundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5, corners),
                        line);
                });
                kit.resize(size);
                whole.resize(size);
                // Copies blend their edges with another rounding than a fill does: at most 2 in 255.
                for (const QColor background : {QColor(Qt::white), QColor(Qt::transparent)})
                    EXPECT_LE(
                        largestDifference(render(kit, scale, background), render(whole, scale, background)),
                        2);
            }
}

// A box draws its border under plain rows, which leave its sides clear; over anything else, whether it
// came with the box or was put in later, the border must still lie on top.
// A screen reader is offered a press, or a toggle, only on what acts when pressed: not on rows that only
// hold texts and controls, nor on texts and status words.
TEST(GroupedRow, OnlyElementsThatActOfferAPress) {
    // Installed before any query, so the kit widgets get their own accessible interfaces.
    installKitAccessibility();
    struct Case {
        const char* what;
        // Each widget is owned here and has no parent, so it goes at the end of the test.
        std::unique_ptr<QWidget> widget;
        QString action;
    };
    Case cases[] = {
        {"row",
         std::make_unique<VDRow>(GlyphName::key, "Accessibility", QString("Needed for media keys."),
                                 new VDSwitch("Accessibility", false)),
         {}},
        {"note", std::make_unique<VDNote>("Headphones you save get their own icon."), {}},
        {"status", std::make_unique<VDStatus>(VDStatus::Kind::allowed, std::nullopt), {}},
        {"switch", std::make_unique<VDSwitch>("Start at login", false),
         QAccessibleActionInterface::toggleAction()},
        {"row button", std::make_unique<VDRowButton>(new QWidget, [] {}),
         QAccessibleActionInterface::pressAction()},
        {"sidebar row", std::make_unique<VDSidebarItem>("General", GlyphName::gear, false, [] {}),
         QAccessibleActionInterface::pressAction()},
    };
    for (Case& c : cases) {
        QAccessibleInterface* access = QAccessible::queryAccessibleInterface(c.widget.get());
        ASSERT_TRUE(access) << c.what;
        QStringList names =
            access->actionInterface() ? access->actionInterface()->actionNames() : QStringList();
        // The set-focus action is dropped, so only the actions that remain are compared.
        names.removeAll(QAccessibleActionInterface::setFocusAction());
        // An empty action in a case means no action at all is expected.
        EXPECT_EQ(names, c.action.isEmpty() ? QStringList() : QStringList{c.action}) << c.what;
    }
}

TEST(GroupedRow, BorderLiesOverWhateverPaintsToTheBoxsEdges) {
    const QColor red(220, 40, 40);
    // A plain row paints nothing at the box's sides.
    const auto plainRow = [] {
        return new VDRow(std::nullopt, QStringLiteral("Plain"), std::nullopt, nullptr);
    };
    const auto paintedRow = [&] {
        auto* row =
            new Reference([&](QPainter& painter, QWidget& widget) { painter.fillRect(widget.rect(), red); });
        row->setFixedHeight(40);
        return row;
    };
    const QColor line = VD::line.resolve(AppearanceName::light);
    const QColor surface = over(VD::surface.resolve(AppearanceName::light), Qt::white);
    struct Case {
        const char* name;
        bool paintedFirst;
        bool paintedAddedLater;
        QColor under;
    };
    for (const Case& c : {Case{"plain rows", false, false, surface}, Case{"painted row", true, false, red},
                          Case{"painted row put in later", false, true, red}}) {
        SCOPED_TRACE(c.name);
        QWidget page;
        Appearance::set(&page, AppearanceName::light);
        auto* group = new VDGroup(
            {c.paintedFirst ? static_cast<QWidget*>(paintedRow()) : plainRow(), plainRow()}, &page);
        if (c.paintedAddedLater)
            static_cast<QVBoxLayout*>(group->layout())->insertWidget(0, paintedRow());
        // Three 40 high rows need 120, two need 80.
        group->setGeometry(0, 0, 200, c.paintedAddedLater ? 120 : 80);
        page.resize(group->size());
        const QImage image = render(page, 4, Qt::white);
        // x 0.1 at y 20 lands on the left border within the top row.
        const QColor edge = at(image, {0.1, 20});
        EXPECT_TRUE(near(edge, over(line, c.under), 8)) << describe(edge);
    }
}

// Small shapes are copied from a drawing kept for their outline, colour and place in the pixel grid: each
// must look as Qt fills it, wherever it lands, at every scale and opacity, and one kept drawing must never
// stand in for another shape, colour or offset.
TEST(GroupedRow, CopiedShapesLookAsQtFillsThem) {
    // Each capsule is 60 by 24 and each disc 9 by 9.
    const auto capsuleAt = [](QPointF at) { return KitPainter::capsule(QRectF(at, QSizeF(60, 24))); };
    const auto discAt = [](QPointF at) {
        QPainterPath disc;
        disc.addEllipse(QRectF(at, QSizeF(9, 9)));
        return disc;
    };
    // The fractional places put the shapes at different sub-pixel offsets in the grid.
    const std::vector<QPointF> places = {{4, 4}, {4.5, 4.25}, {5.75, 6.5}, {13, 3.4}};
    for (const int scale : {1, 2, 3})
        for (const qreal opacity : {1.0, 0.4})
            for (const QColor color :
                 {QColor(0, 0, 0, 20), QColor(40, 90, 200), QColor(255, 255, 255, 140)}) {
                SCOPED_TRACE("scale " + std::to_string(scale) + ", opacity " + std::to_string(opacity) +
                             ", colour " + color.name(QColor::HexArgb).toStdString());
                const auto draw = [&](bool kit) {
                    // kit is captured by value because the returned lambda outlives this call.
                    return [&, kit](QPainter& painter, QWidget&) {
                        painter.setRenderHint(QPainter::Antialiasing);
                        painter.setOpacity(opacity);
                        for (const QPointF at : places)
                            for (const QPainterPath& shape : {capsuleAt(at), discAt(at + QPointF(64, 0)),
                                                              capsuleAt(at + QPointF(0, 28))}) {
                                // Drawn twice over, so the second of each comes from what the first kept.
                                for (int round = 0; round < 2; ++round) {
                                    if (kit)
                                        KitPainter::fill(painter, shape, color);
                                    else
                                        painter.fillPath(shape, color);
                                }
                            }
                    };
                };
                Reference kit(draw(true));
                Reference qt(draw(false));
                kit.resize(90, 64);
                qt.resize(90, 64);
                for (const QColor background : {QColor(Qt::white), QColor(Qt::transparent)})
                    EXPECT_LE(
                        largestDifference(render(kit, scale, background), render(qt, scale, background)), 2);
            }
}

} // namespace

void buildRows(QWidget* page, AppearanceName) {
    auto* column = new QVBoxLayout(page);
    // Margins of 24 on left and right make the box 420 - 48 = 372 wide on the sheet page.
    column->setContentsMargins(24, 40, 24, 24);
    column->setSpacing(8);
    caption(page, "GROUP · ROWS · SWITCH ROWS · NOTE", {24, 16});
    auto* connect = new VDButton(
        "Connect", VDButtonStyle(VDButtonStyle::Variant::secondary, VDButtonStyle::Size::sm, false), {});
    auto* group = new VDGroup({
        new VDRow(GlyphName::head, "Studio Buds", QString("Not connected"), connect),
        new VDRule(0),
        new VDSwitchRow("Keep music quality", std::nullopt, GlyphName::levels, [] { return true; }, {}),
        new VDRule(0),
        new VDSwitchRow("Pause when taken off", QString(""), std::nullopt, [] { return false; }, {}),
        new VDRule(0),
        new VDSwitchRow(longTitle,
                        QString("The row grows with its lines; the switch stays centred. ") + longTitle,
                        GlyphName::mic, [] { return false; }, {}),
    });
    // The object name is what the sheet test looks the box up by.
    group->setObjectName("group");
    column->addWidget(group);
    column->addWidget(
        new VDNote("A note under the box wraps within sixteen points of each side of the column, "
                   "level with the titles of rows without a disc."));
    auto* disabled = new VDGroup({
        new VDRow(GlyphName::key, "Disabled box", QString("Everything in it dims"),
                  new VDButton(
                      "Open",
                      VDButtonStyle(VDButtonStyle::Variant::secondary, VDButtonStyle::Size::sm, false), {})),
        new VDRule(0),
        new VDSwitchRow("Media keys", std::nullopt, std::nullopt, [] { return true; }, {}),
    });
    // Disabling the box disables every row in it as well.
    disabled->setEnabled(false);
    column->addWidget(disabled);
    column->addStretch();
    settle(page);
}

namespace {
struct RowSheetPage {
    // Describes the sheet page: its name, a 420 by 560 size and the builder that fills it.
    static constexpr const char* name = "verdel-rows";
    static constexpr QSize pageSize{420, 560};
    static void build(QWidget* page, AppearanceName appearance) { buildRows(page, appearance); }
};
using RowSheet = SheetTest<RowSheetPage>;

TEST_F(RowSheet, IsSavedAndTheBoxTakesTheColumnWidth) {
    EXPECT_TRUE(sheet->saved());
    // The box spans the page width minus the column's 24 margin on each side.
    EXPECT_EQ(sheet->placeOf(0, "group").width(), 420 - 48);
}

} // namespace
} // namespace tw
