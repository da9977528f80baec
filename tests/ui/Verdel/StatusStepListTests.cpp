/*
 * Tests the status word with its coloured dot and the numbered step list, checking texts, sizes,
 * fonts, rendered pixels and accessible names, then builds a picture sheet of both. Each test
 * builds a throwaway widget tree with an identity and appearance set on it, renders it with the
 * KitRig helpers over a known background and samples colours at points. The step list is checked
 * for several current steps: lines before it are done, it is current, lines after are ahead, and
 * -1 or 5 mark none or all. The sheet suite builds one page per appearance through SheetTest and
 * only checks that it was saved.
 */
#include "SheetRig.h"
#include "Verdel/VDStatus.h"
#include "Verdel/VDStepList.h"

#include <QAccessible>
#include <gtest/gtest.h>

namespace tw {
namespace {

using namespace kitrig;

// The render background, so a ring's clear middle can be told from a filled dot.
const QColor white(255, 255, 255);
const QStringList fiveSteps{"Welcome", "Headphones", "Quality", "Play key", "Done"};

struct StatusCase {
    VDStatus::Kind state;
    std::optional<QString> text;
    VDApp app;
    const char* word;
    // The expected dot colour, held by reference to the palette entry it must resolve to.
    const VDColor& dot;
};

TEST(Status, WordAndDotColourFollowTheStateAndIdentity) {
    // Without text the word comes from the state; given text, even empty, replaces it. Allowed
    // takes VD::ok in every case, while the waiting dot differs by identity.
    const StatusCase cases[] = {
        {VDStatus::Kind::allowed, std::nullopt, VDApp::tonwell, "Allowed", VD::ok},
        {VDStatus::Kind::waiting, std::nullopt, VDApp::corvale, "Waiting", VD::teal},
        {VDStatus::Kind::allowed, QString("Granted"), VDApp::harborlift, "Granted", VD::ok},
        {VDStatus::Kind::waiting, QString("Not yet"), VDApp::harborlift, "Not yet", VD::indigo},
        {VDStatus::Kind::waiting, QString(""), VDApp::tonwell, "", VD::coral},
    };
    for (const StatusCase& c : cases) {
        SCOPED_TRACE(c.word);
        QWidget tree;
        setVdApp(&tree, c.app);
        Appearance::set(&tree, AppearanceName::dark);
        auto* status = new VDStatus(c.state, c.text, &tree);
        // The tree takes the status's own size, so the render holds nothing else.
        tree.resize(status->size());
        EXPECT_EQ(status->word(), c.word);
        // Dot, 7 points, then the word at its ideal width; an empty word leaves the dot alone.
        EXPECT_EQ(status->width(), qCeil(14 + QFontMetricsF(status->wordFont()).horizontalAdvance(c.word)));
        EXPECT_EQ(status->wordFont().pixelSize(), 12);
        EXPECT_EQ(status->wordFont().weight(), QFont::DemiBold);
        const QImage image = render(tree, 4, white);
        // 3.5 points in is the middle of the 7-point dot, halfway down the status.
        const QColor centre = at(image, {3.5, status->height() / 2.0});
        EXPECT_TRUE(near(centre, c.dot.resolve(AppearanceName::dark))) << describe(centre);
        // Exposed as static text named by the word, so assistive tools read what is shown.
        QAccessibleInterface* access = QAccessible::queryAccessibleInterface(status);
        ASSERT_NE(access, nullptr);
        EXPECT_EQ(access->role(), QAccessible::StaticText);
        EXPECT_EQ(access->text(QAccessible::Name), c.word);
    }
}

// Done steps show a small dot, the current one a large dot and steps ahead a ring.
enum class Marker { ring, large, small };

struct StepCase {
    int current;
    std::vector<Marker> markers;
    std::vector<const char*> suffixes;
};

TEST(StepList, MarkersLabelsAndAccessibleTextsByCurrentStep) {
    // Current 2 of five marks two lines done, the third current and two ahead; -1 makes no line
    // current and all rings; 5, past the last index, marks every line done.
    const StepCase cases[] = {
        {2,
         {Marker::small, Marker::small, Marker::large, Marker::ring, Marker::ring},
         {", done", ", done", ", current", "", ""}},
        {0,
         {Marker::large, Marker::ring, Marker::ring, Marker::ring, Marker::ring},
         {", current", "", "", "", ""}},
        {-1, {Marker::ring, Marker::ring, Marker::ring, Marker::ring, Marker::ring}, {"", "", "", "", ""}},
        {5,
         {Marker::small, Marker::small, Marker::small, Marker::small, Marker::small},
         {", done", ", done", ", done", ", done", ", done"}},
    };
    for (const StepCase& c : cases) {
        SCOPED_TRACE(c.current);
        QWidget tree;
        Appearance::set(&tree, AppearanceName::light);
        auto* list = new VDStepList(fiveSteps, c.current, false, &tree);
        list->adjustSize();
        tree.resize(list->size());
        const QImage image = render(tree, 4, white);
        QAccessibleInterface* access = QAccessible::queryAccessibleInterface(list);
        // One accessible child per step, each a leaf named "Step n of 5, label" plus its suffix.
        ASSERT_EQ(access->childCount(), 5);
        for (int i = 0; i < 5; ++i) {
            QAccessibleInterface* line = access->child(i);
            const QString label = fiveSteps[i];
            EXPECT_EQ(line->role(), QAccessible::StaticText);
            EXPECT_EQ(line->text(QAccessible::Name),
                      QString("Step %1 of 5, ").arg(i + 1) + label + c.suffixes[size_t(i)]);
            EXPECT_EQ(line->childCount(), 0);
            // The marker's middle is filled for a dot and clear inside a ring; only the large dot reaches
            // 3.7 points out.
            const QRect place = list->findChildren<QWidget*>()[i]->geometry();
            const qreal mid = place.y() + place.height() / 2.0;
            const QColor colour = i == c.current ? VD::ink.resolve(AppearanceName::light)
                                                 : VD::inkMuted.resolve(AppearanceName::light);
            const Marker marker = c.markers[size_t(i)];
            // At x 4 a dot shows its colour and a ring shows its clear middle; at x 0.4 only the
            // large dot covers the white.
            EXPECT_EQ(near(at(image, {4, mid}), colour, 20), marker != Marker::ring) << i;
            EXPECT_EQ(near(at(image, {0.4, mid}), white, 60), marker != Marker::large) << i;
        }
    }
}

TEST(StepList, LabelsAreNumberedFromOneInCapitalsAndTheCurrentOneIsLarger) {
    // Index 0 prints as 01 and 11 as 12: numbered from one, two digits, in capitals.
    EXPECT_EQ(VDStepList::lineText(0, "Welcome"), "01 WELCOME");
    EXPECT_EQ(VDStepList::lineText(11, "Play key"), "12 PLAY KEY");
    // The arguments are index, count, current and label; ", current" is added only where index
    // equals current.
    EXPECT_EQ(VDStepList::accessibleText(1, 5, 0, "Headphones"), "Step 2 of 5, Headphones");
    EXPECT_EQ(VDStepList::accessibleText(0, 5, 0, "Welcome"), "Step 1 of 5, Welcome, current");
    VDStepList list(fiveSteps, 2, false);
    list.adjustSize();
    const auto lines = list.findChildren<QWidget*>();
    ASSERT_EQ(lines.size(), 5);
    VDStepList ahead(fiveSteps, 0, false);
    ahead.adjustSize();
    // The same step is wider and taller when current than when ahead.
    EXPECT_GT(lines[2]->width(), ahead.findChildren<QWidget*>()[2]->width());
    EXPECT_GT(lines[2]->height(), ahead.findChildren<QWidget*>()[2]->height());
    // Lines stand 10 points apart, from the bottom of one to the top of the next.
    EXPECT_EQ(lines[1]->y() - lines[0]->y() - lines[0]->height(), 10);

    // An empty list sizes to nothing and exposes no accessible children.
    VDStepList empty({}, 0, false);
    empty.adjustSize();
    EXPECT_EQ(empty.size(), QSize(0, 0));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&empty)->childCount(), 0);
}

TEST(StepList, OnALoudGroundEveryLineTakesTheOnLoudColour) {
    for (VDApp app : VDApp::allCases) {
        QWidget tree;
        setVdApp(&tree, app);
        auto* list = new VDStepList(fiveSteps, 1, true, &tree);
        list->adjustSize();
        tree.resize(list->size());
        // Rendered over the identity's own loud colour, as a LoudGround would paint it.
        const QImage image = render(tree, 4, app.loud().resolve(AppearanceName::light));
        const QColor onLoud = app.onLoud().resolve(AppearanceName::light);
        // The dots of the passed and the current step; the rings ahead have nothing in their middle.
        for (QWidget* line : list->findChildren<QWidget*>().mid(0, 2)) {
            // QRect::center lies up to a point above the true middle; the extra half point moves
            // the sample toward it.
            const QPointF middle(4, line->geometry().center().y() + 0.5);
            EXPECT_TRUE(near(at(image, middle), onLoud, 20)) << describe(at(image, middle));
        }
    }
}

void buildStatusAndSteps(QWidget* page, AppearanceName) {
    caption(page, "STATUS · WAITING IN EACH IDENTITY · ALLOWED · GIVEN WORD", {24, 16});
    // Statuses run left to right with 24-point gaps: waiting in each identity, then allowed and
    // "Granted".
    int x = 24;
    for (VDApp app : VDApp::allCases) {
        auto* status = new VDStatus(VDStatus::Kind::waiting, std::nullopt, page);
        setVdApp(status, app);
        status->move(x, 44);
        x += status->width() + 24;
    }
    for (auto* status : {new VDStatus(VDStatus::Kind::allowed, std::nullopt, page),
                         new VDStatus(VDStatus::Kind::allowed, QString("Granted"), page)}) {
        status->move(x, 44);
        x += status->width() + 24;
    }
    caption(page, "STEP LIST · CURRENT 2 · ON LOUD IN EACH IDENTITY", {24, 80});
    auto* plain = new VDStepList(fiveSteps, 2, false, page);
    plain->move(24, 108);
    // Sized after the move, so the list keeps its top-left at 24, 108.
    plain->adjustSize();
    x = 180;
    for (VDApp app : VDApp::allCases) {
        auto* ground = new LoudGround(page);
        setVdApp(ground, app);
        ground->setGeometry(x, 100, 150, 120);
        // Each identity's current step is int(app) + 1, so the grounds show different steps;
        // grounds are 150 wide and 160 apart from x 180.
        auto* list = new VDStepList(fiveSteps, int(app) + 1, true, ground);
        list->move(12, 10);
        list->adjustSize();
        x += 160;
    }
}

// Gives SheetTest the picture's name, the 660 by 240 size of each page and the build that fills a
// page.
struct StatusSheetPage {
    static constexpr const char* name = "verdel-status-steps";
    static constexpr QSize pageSize{660, 240};
    static void build(QWidget* page, AppearanceName appearance) { buildStatusAndSteps(page, appearance); }
};
using StatusSheet = SheetTest<StatusSheetPage>;

// The sheet is built once for the suite in SetUpTestSuite; this test only checks that the picture
// was written.
TEST_F(StatusSheet, IsSaved) {
    EXPECT_TRUE(sheet->saved());
}

} // namespace
} // namespace tw
