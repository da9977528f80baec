/*
 * Tests the settings view, its window controller, sidebar items, the search field and the
 * app-identity lookup, mostly through QTest and Qt accessibility interfaces. Most window tests go
 * through WindowRig, which owns a virtual clock and a controller built on that clock, so animated
 * height changes can be stepped exactly by advancing the clock. The view reads its selection
 * through a getter and reports clicks through an optional setter. Sizing runs through
 * `controller.fit`, which takes a reported content size and either applies it at once, slides
 * toward it, or ignores it.
 */
#include "KitRig.h"
#include "Platform/Sim/VirtualClock.h"
#include "SettingsPages.h"
#include "Verdel/Mark.h"
#include "Verdel/VDSearchField.h"
#include "Verdel/VDSettingsView.h"
#include "Verdel/VDSettingsWindowController.h"
#include "Verdel/VDSidebarItem.h"

#include <QAccessible>
#include <QApplication>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>
#include <QTest>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <memory>

namespace tw {
namespace {

using namespace kitrig;

// Reduces the filtered page pointers to their ids, in the same order, so a case can compare them
// with a QStringList.
QStringList ids(const std::vector<const VDSettingsPage*>& pages) {
    QStringList result;
    for (const VDSettingsPage* page : pages)
        result << page->id;
    return result;
}

// Each case expects the query trimmed of spaces and tabs and compared without case against titles
// and keywords. "ph" lists headphones by its title and audio by its "microphone" keyword.
TEST(SettingsSearch, MatchesTrimmedLowerCasedQueryInTitlesAndKeywords) {
    const auto pages = fourPages();
    const QStringList all{"general", "headphones", "audio", "mediaKeys"};
    const struct {
        const char* search;
        QStringList expected;
    } cases[] = {
        {"", all},
        {"  \t ", all},
        {" MIC ", {"audio"}},
        {"general", {"general"}},
        {"bluetooth", {"headphones"}}, // a keyword only
        {"\tQuality\t", {"audio"}},
        {"ph", {"headphones", "audio"}}, // titles and keywords alike, in page order
        {"mediakeys", {}},               // the id is not searched
        {"xyz", {}},
        {"mic\n", {}}, // a line break is not a blank
    };
    for (const auto& c : cases)
        EXPECT_EQ(ids(VDSettingsView::shown(pages, QString::fromUtf8(c.search))), c.expected) << c.search;
}

// The kicker gives the selected page's place in the full list: audio is third, so it reads 03 even
// while a search hides other rows.
TEST(SettingsView, KickerCountsInTheFullListWhateverTheSearchHides) {
    auto pages = fourPages();
    QString selection = "audio";
    VDSettingsView view(
        VDApp::tonwell, "1.4.2", pages, [&] { return selection; },
        [&](const QString& id) { selection = id; });
    EXPECT_EQ(view.kickerText(), "SETTINGS · 03");
    EXPECT_EQ(view.titleText(), "Audio");
    view.setSearch(" MIC ");
    EXPECT_EQ(view.kickerText(), "SETTINGS · 03");
    EXPECT_TRUE(view.row("general")->isHidden());
    EXPECT_FALSE(view.row("audio")->isHidden());

    // A search that lists nothing keeps the page and the field.
    view.setSearch("xyz");
    for (const auto& page : pages)
        EXPECT_TRUE(view.row(page.id)->isHidden()) << page.id.toStdString();
    EXPECT_EQ(view.titleText(), "Audio");
    EXPECT_NE(view.pageContent(), nullptr);

    // `kicker` pads to at least two digits and never cuts digits off (12 stays 12, 100 keeps all
    // three). `kickerText` reads the same in capitals.
    EXPECT_EQ(VDSettingsView::kicker(12), "Settings · 12");
    EXPECT_EQ(VDSettingsView::kicker(100), "Settings · 100");
}

TEST(SettingsView, UnknownSelectionShowsTheFirstPageWithNoRowHighlighted) {
    QString selection = "Audio"; // ids are matched exactly
    VDSettingsView view(VDApp::tonwell, "", fourPages(), [&] { return selection; }, {});
    // An unmatched selection falls back to the first page, so the title is General and the kicker
    // 01. No row counts as selected, because none matches "Audio".
    EXPECT_EQ(view.titleText(), "General");
    EXPECT_EQ(view.kickerText(), "SETTINGS · 01");
    for (const char* id : {"general", "headphones", "audio", "mediaKeys"})
        EXPECT_FALSE(view.row(id)->selected()) << id;
}

TEST(SettingsView, FooterShowsTheVersionOrTheAppName) {
    // With a version the footer reads "VERSION" plus the version; with an empty one it shows the
    // app's name in capitals.
    const struct {
        VDApp app;
        const char* version;
        const char* footer;
    } cases[] = {{VDApp::tonwell, "1.4.2", "VERSION 1.4.2"},
                 {VDApp::tonwell, "", "TONWELL"},
                 {VDApp::corvale, "", "CORVALE"}};
    for (const auto& c : cases) {
        VDSettingsView view(c.app, c.version, fourPages(), [] { return QString("general"); }, {});
        EXPECT_EQ(view.footerText(), c.footer);
        // The rows take the view's app identity, which sets their accent.
        EXPECT_EQ(vdApp(view.row("general")), c.app);
    }
}

// A settings window on a virtual clock.
struct WindowRig {
    // The clock is declared above the controller in the members list, so it is built first and is
    // ready when the controller's initializer receives it.
    explicit WindowRig(std::vector<VDSettingsPage> pages = fourPages(), std::optional<QString> initial = {})
        : controller(VDApp::tonwell, "1.4.2", std::move(pages), initial, clock) {
        // The light appearance is pinned so that colours and sizes do not depend on the system
        // appearance.
        Appearance::set(controller.window(), AppearanceName::light);
    }
    QWidget& window() { return *controller.window(); }
    bool show() {
        window().show();
        // Returns false if the window is not exposed in time. Callers ASSERT on it, because the
        // later input and geometry checks need a shown window.
        return QTest::qWaitForWindowExposed(&window());
    }
    QPoint centred() const {
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        // The top-left that centres the window on the primary screen's available area: the
        // screen's centre minus half the window's own size.
        return screen.center() - controller.window()->rect().center();
    }
    // Delivers pending layout requests at once, so geometries and ideal heights are current
    // without running the event loop.
    void layout() { QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest); }

    sim::VirtualClock clock;
    VDSettingsWindowController controller;
};

TEST(SettingsWindow, FirstPageComesFromTheExactInitialIdElseTheFirstPage) {
    auto duplicated = fourPages();
    // Gives the third page the same id as the second, to check which page an id resolves to.
    duplicated[2].id = "headphones";
    duplicated[2].title = "Second Headphones";
    const struct {
        std::optional<QString> initial;
        bool duplicates;
        const char* selection;
        const char* title;
    } cases[] = {
        {std::nullopt, false, "general", "General"},
        {QString("nowhere"), false, "general", "General"},
        {QString("audio"), false, "audio", "Audio"},
        {QString("Audio"), false, "general", "General"},
        {QString("headphones"), true, "headphones", "Headphones"},
    };
    for (const auto& c : cases) {
        WindowRig rig(c.duplicates ? duplicated : fourPages(), c.initial);
        EXPECT_EQ(rig.controller.model().selection(), c.selection);
        EXPECT_EQ(rig.controller.view()->titleText(), c.title);
    }
}

TEST(SettingsWindow, IsTitledAfterTheAppAndFixedAtSixHundredTwentyWide) {
    WindowRig rig;
    EXPECT_EQ(rig.window().windowTitle(), "Tonwell Settings");
    // A screen reader announces the window by its role and title.
    QAccessibleInterface* windowAccess = QAccessible::queryAccessibleInterface(&rig.window());
    ASSERT_TRUE(windowAccess);
    EXPECT_EQ(windowAccess->role(), QAccessible::Window);
    EXPECT_EQ(windowAccess->text(QAccessible::Name), "Tonwell Settings");
    // 410 is the window's minimum height; the later fit tests treat it as the starting height.
    EXPECT_EQ(rig.window().size(), QSize(620, 410));
    EXPECT_EQ(rig.window().minimumSize(), rig.window().maximumSize()); // not resizable by the user
    const Qt::WindowFlags flags = rig.window().windowFlags();
    EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    // Three short pages fit the minimum: no change was applied.
    EXPECT_FALSE(rig.controller.sized());
}

TEST(SettingsWindow, FitRoundsUpAndIgnoresReportsOfNoHeightOrHalfAPoint) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double report;
        int height; // the window's height after the report; 410 before it
        bool sized;
    } cases[] = {
        {523.2, 524, true}, {600, 600, true},   {0, 410, false},     {-20, 410, false},   {nan, 410, false},
        {inf, 410, false},  {410.4, 411, true}, {409.6, 410, false}, {409.4, 410, false}, // rounds up to 410
    };
    for (const auto& c : cases) {
        WindowRig rig;
        rig.controller.fit(QSizeF(100, c.report)); // the width is never used
        EXPECT_EQ(rig.window().size(), QSize(620, c.height)) << c.report;
        EXPECT_EQ(rig.controller.sized(), c.sized) << c.report;
    }
}

TEST(SettingsWindow, ShortPageReportsTheMinimumAndTallPageGrowsTheWindow) {
    // 1 row needs far less than 410; 16 rows need more.
    WindowRig rig(fourPages(1, 16));
    // A short page still reports 410, never its smaller natural height.
    EXPECT_EQ(rig.controller.view()->idealHeight(), 410);
    EXPECT_EQ(rig.window().height(), 410);
    ASSERT_TRUE(rig.show());

    QTest::mouseClick(rig.controller.view()->row("headphones"), Qt::LeftButton);
    // Flushes the layout after the page switch, so the ideal height reflects the new 16-row body.
    rig.layout();
    const int tall = rig.controller.view()->idealHeight();
    // 18 + kicker + 10 + title + 10 + 16 rows of 24 with 15 gaps of 8 + 16.
    EXPECT_GT(tall, 18 + 10 + 10 + 16 * 24 + 15 * 8 + 16);
    // The first applied change is at once and centres the window.
    EXPECT_TRUE(rig.controller.sized());
    // The window was shown but had not been sized before, so this first change is applied at once,
    // with no slide.
    EXPECT_FALSE(rig.controller.animating());
    EXPECT_EQ(rig.window().height(), tall);
    EXPECT_EQ(rig.window().pos(), rig.centred());
    // The view fills the window and the card reaches to its bottom, 8 in from the edge.
    QWidget* card = rig.controller.view()->findChild<QWidget*>("sidebarCard");
    // Flushes again so the view and card take the new window height before their geometry is read.
    rig.layout();
    EXPECT_EQ(rig.controller.view()->geometry(), QRect(0, 0, 620, tall));
    // The card is 178 wide, 8 in from the left and top, and tall - 16 high, which leaves an
    // 8-point margin at the bottom too.
    EXPECT_EQ(card->geometry(), QRect(8, 8, 178, tall - 16));
}

TEST(SettingsWindow, LaterChangesSlideWithTheTopEdgeKeptWhileShown) {
    // Reduce motion is off, so changes after the first one slide.
    SharedSettings motion(std::nullopt, false);
    WindowRig rig;
    ASSERT_TRUE(rig.show());
    // This first applied change happens at once and sets `sized`, so the next change is the one
    // that slides.
    rig.controller.fit(QSizeF(620, 500));
    ASSERT_TRUE(rig.controller.sized());
    const QPoint topLeft = rig.window().geometry().topLeft();

    rig.controller.fit(QSizeF(620, 700));
    EXPECT_TRUE(rig.controller.animating());
    // The height stays at 500 until the virtual clock moves.
    EXPECT_EQ(rig.window().height(), 500);
    // A report of the height it is sliding to changes nothing.
    rig.controller.fit(QSizeF(620, 699.6));
    rig.clock.advance(VDSettingsWindowController::resizeSeconds / 2);
    // Halfway through, the height lies strictly inside the 500 to 700 range, at least 40 from
    // either end, which still allows for an eased curve.
    EXPECT_GT(rig.window().height(), 540);
    EXPECT_LT(rig.window().height(), 660);
    EXPECT_EQ(rig.window().geometry().topLeft(), topLeft);
    // A further full duration takes the clock past the slide's end.
    rig.clock.advance(VDSettingsWindowController::resizeSeconds);
    EXPECT_FALSE(rig.controller.animating());
    EXPECT_EQ(rig.window().height(), 700);
    EXPECT_EQ(rig.window().geometry().topLeft(), topLeft);

    // Shrinking keeps the top edge too.
    rig.controller.fit(QSizeF(620, 410));
    // One second is enough for this shrink to finish; the top edge stays where it was.
    rig.clock.advance(1);
    EXPECT_EQ(rig.window().geometry(), QRect(topLeft, QSize(620, 410)));
    // The user cannot resize it once the slide is over.
    EXPECT_EQ(rig.window().minimumSize(), QSize(620, 410));
    EXPECT_EQ(rig.window().maximumSize(), QSize(620, 410));
}

TEST(SettingsWindow, ChangesAreAtOnceWithReduceMotionOrWhileHidden) {
    // With reduce motion on, the window is shown and changes still apply at once. With it off, the
    // window stays hidden, and being hidden alone makes changes apply at once.
    for (bool reduceMotion : {true, false}) {
        SharedSettings motion(std::nullopt, reduceMotion);
        WindowRig rig;
        if (reduceMotion) {
            ASSERT_TRUE(rig.show());
        }
        rig.controller.fit(QSizeF(620, 500));
        const QPoint topLeft = rig.window().geometry().topLeft();
        rig.controller.fit(QSizeF(620, 640));
        EXPECT_FALSE(rig.controller.animating()) << reduceMotion;
        EXPECT_EQ(rig.window().geometry(), QRect(topLeft, QSize(620, 640))) << reduceMotion;
    }
}

TEST(SettingsWindow, WrappingTextGrowsThePageAndTheWindow) {
    auto pages = fourPages();
    pages[0].content = [] {
        // Forty copies of the sentence wrap over enough lines to go past 410.
        auto* label = new QLabel(QString("A sentence that wraps over many lines. ").repeated(40));
        label->setWordWrap(true);
        return label;
    };
    WindowRig rig(pages);
    ASSERT_TRUE(rig.show());
    EXPECT_GT(rig.controller.view()->idealHeight(), 410);
    EXPECT_EQ(rig.window().height(), rig.controller.view()->idealHeight());
    // The body may be a wrapper around the label or the label itself, so both places are checked.
    QLabel* label = rig.controller.view()->pageContent()->findChild<QLabel*>();
    if (!label)
        label = qobject_cast<QLabel*>(rig.controller.view()->pageContent());
    ASSERT_NE(label, nullptr);
    rig.layout();
    // Not cut: the label is as tall as its text needs at its width.
    EXPECT_GE(label->height(), label->heightForWidth(label->width()));
    // The label's width is 620 - 194 - 16 - 24 = 386.
    EXPECT_EQ(label->width(), 620 - 194 - 16 - 24);
}

TEST(SettingsWindow, RowClickSwitchesThePageAndKeepsTheSearch) {
    WindowRig rig;
    ASSERT_TRUE(rig.show());
    VDSettingsView& view = *rig.controller.view();
    // "key" matches the Media Keys title and its "keyboard" keyword but nothing on audio, so
    // audio's row is hidden.
    QTest::keyClicks(view.searchField()->editor(), "key");
    ASSERT_EQ(view.search(), "key");
    QWidget* before = view.pageContent();
    VDSidebarItem* row = view.row("mediaKeys");
    // The blank middle of the row is part of it.
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(row->width() - 30, row->height() / 2));
    EXPECT_EQ(rig.controller.model().selection(), "mediaKeys");
    EXPECT_EQ(view.titleText(), "Media Keys");
    EXPECT_EQ(view.kickerText(), "SETTINGS · 04");
    EXPECT_EQ(view.search(), "key");
    EXPECT_TRUE(view.row("audio")->isHidden());
    EXPECT_TRUE(row->selected());
    EXPECT_FALSE(view.row("general")->selected());
    // The page's content lambda builds a new body on each switch, so the pointer changes.
    EXPECT_NE(view.pageContent(), before); // a fresh body
}

TEST(SettingsWindow, TabReachesTheRowsAndSpaceChoosesAPage) {
    WindowRig rig;
    ASSERT_TRUE(rig.show());
    // Makes the window active so that key clicks move focus inside it.
    QApplication::setActiveWindow(&rig.window());
    VDSettingsView& view = *rig.controller.view();
    view.searchField()->editor()->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), view.row("general"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    // Two tabs go past headphones to audio, which shows the rows take focus in page order.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), view.row("audio"));
    // Space on a focused row selects its page, the same as a click.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_EQ(rig.controller.model().selection(), "audio");
}

TEST(SidebarItem, ScreenReaderMeetsAButtonNamedByItsTitleAndSelectedWhenChosen) {
    QWidget host;
    auto* chosen = new VDSidebarItem("Audio", GlyphName::speaker, true, {}, &host);
    int runs = 0;
    auto* other = new VDSidebarItem(
        "General", GlyphName::gear, false, [&] { ++runs; }, &host);
    // Both rows present as buttons named by their title; only the one built as selected reports
    // the selected state.
    for (auto [row, selected] : {std::pair{chosen, true}, std::pair{other, false}}) {
        QAccessibleInterface* access = QAccessible::queryAccessibleInterface(row);
        ASSERT_NE(access, nullptr);
        EXPECT_EQ(access->role(), QAccessible::Button);
        EXPECT_EQ(access->text(QAccessible::Name), row->title());
        EXPECT_EQ(access->state().selected, selected);
    }
    QAccessibleInterface* access = QAccessible::queryAccessibleInterface(other);
    // The accessible press runs the row's callback exactly once.
    access->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(runs, 1);
    // The selected state that screen readers see follows `setSelected`.
    other->setSelected(true);
    EXPECT_TRUE(access->state().selected);
}

TEST(SidebarItem, SelectedRowDrawsAChipCapsuleAndTheAccentDotOfItsApp) {
    for (VDApp app : VDApp::allCases) {
        QWidget host;
        Appearance::set(&host, AppearanceName::light);
        setVdApp(&host, app);
        host.resize(178, 64);
        auto* chosen = new VDSidebarItem("Audio", GlyphName::speaker, true, {}, &host);
        chosen->setGeometry(0, 0, 158, 30);
        auto* plain = new VDSidebarItem("General", GlyphName::gear, false, {}, &host);
        plain->setGeometry(0, 32, 158, 30);
        // The host is rendered over the sunk colour, so any spot the row leaves unpainted reads as
        // sunk.
        const QImage image = render(host, 4, VD::sunk.resolve(AppearanceName::light));
        const QColor sunk = VD::sunk.resolve(AppearanceName::light);
        // The dot's centre: 10 in from the right, half-way down.
        EXPECT_TRUE(near(at(image, {158 - 10 - 3, 15}), app.accent().resolve(AppearanceName::light)))
            << describe(at(image, {145, 15}));
        // The selected row's middle shows the chip colour laid over sunk.
        EXPECT_TRUE(near(at(image, {100, 15}), over(VD::chip.resolve(AppearanceName::light), sunk), 2));
        // The plain row at y 32..61 paints no chip, so its middle reads as plain sunk.
        EXPECT_TRUE(near(at(image, {100, 47}), sunk, 1));
        EXPECT_TRUE(near(at(image, {145, 47}), sunk, 1)); // no dot
    }
}

TEST(SearchField, ClearButtonShowsForAnyTextAndEmptiesIt) {
    QString text;
    QWidget host;
    auto* field = new VDSearchField(
        "Search", [&] { return text; }, [&](const QString& t) { text = t; }, &host);
    field->setGeometry(0, 0, 158, 28);
    host.show();
    EXPECT_EQ(field->height(), 28);
    EXPECT_EQ(field->editor()->placeholderText(), "Search");
    EXPECT_TRUE(field->clearButton()->isHidden());
    // A lone space counts as text: the clear button shows and the setter receives " ".
    QTest::keyClick(field->editor(), Qt::Key_Space);
    EXPECT_EQ(text, " ");
    EXPECT_FALSE(field->clearButton()->isHidden());
    // Clearing empties both the caller's text and the editor, and hides the button again.
    QTest::mouseClick(field->clearButton(), Qt::LeftButton);
    EXPECT_EQ(text, "");
    EXPECT_EQ(field->editor()->text(), "");
    EXPECT_TRUE(field->clearButton()->isHidden());

    // The caller's text changed elsewhere.
    text = "mic";
    // `refresh` pulls the text from the getter, so changes made outside the field appear in it.
    field->refresh();
    EXPECT_EQ(field->editor()->text(), "mic");
    EXPECT_FALSE(field->clearButton()->isHidden());
}

TEST(SearchField, ScreenReaderMeetsASearchTextAndTheClearButton) {
    QString text = "mic";
    VDSearchField field(
        "Search", [&] { return text; }, [&](const QString& t) { text = t; });
    // The editor is named by the placeholder and exposes the current text as its value.
    QAccessibleInterface* edit = QAccessible::queryAccessibleInterface(field.editor());
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->role(), QAccessible::EditableText);
    EXPECT_EQ(edit->text(QAccessible::Name), "Search");
    EXPECT_EQ(edit->text(QAccessible::Value), "mic");
    // The clear button is a pressable button named "Clear search".
    QAccessibleInterface* clear = QAccessible::queryAccessibleInterface(field.clearButton());
    ASSERT_NE(clear, nullptr);
    EXPECT_EQ(clear->role(), QAccessible::Button);
    EXPECT_EQ(clear->text(QAccessible::Name), "Clear search");
    EXPECT_TRUE(clear->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
}

TEST(SettingsView, FooterMarkIsHiddenFromScreenReaders) {
    VDSettingsView view(VDApp::tonwell, "1.4.2", fourPages(), [] { return QString("general"); }, {});
    // The footer mark is decorative, so its accessible state is invisible.
    Mark* mark = view.findChild<Mark*>();
    ASSERT_NE(mark, nullptr);
    QAccessibleInterface* access = QAccessible::queryAccessibleInterface(mark);
    ASSERT_NE(access, nullptr);
    EXPECT_TRUE(access->state().invisible);
}

TEST(AppModifier, InnermostIdentityWinsAndOutsideKeepsTheEnclosingOne) {
    QWidget outer;
    auto* inner = new QWidget(&outer);
    auto* leaf = new QWidget(inner);
    auto* sibling = new QWidget(&outer);
    // With no identity set anywhere above it, the lookup gives tonwell.
    EXPECT_EQ(vdApp(leaf), VDApp::tonwell); // the default
    setVdApp(&outer, VDApp::corvale);
    setVdApp(inner, VDApp::harborlift);
    // The nearest ancestor with an identity wins, so leaf gets inner's harborlift, not outer's
    // corvale.
    EXPECT_EQ(vdApp(leaf), VDApp::harborlift);
    // The sibling sits outside inner, so it only sees outer's identity.
    EXPECT_EQ(vdApp(sibling), VDApp::corvale);
}

} // namespace
} // namespace tw
