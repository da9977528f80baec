/*
 * Builds two picture sheets for SheetTest: one of sidebar rows and search fields, and one of a
 * whole settings window around a sample page. Each sheet struct gives a name, a fixed page size
 * and a build function, which SheetTest calls with an appearance. The tests then read pixels back
 * by page index 0 and 1, and `appearanceOf` maps each index to its appearance. Both tests also
 * check that the sheet was saved.
 */
#include "SettingsPages.h"
#include "SheetRig.h"
#include "Verdel/VDButtonStyle.h"
#include "Verdel/VDChoiceRows.h"
#include "Verdel/VDGroup.h"
#include "Verdel/VDLabel.h"
#include "Verdel/VDRow.h"
#include "Verdel/VDRule.h"
#include "Verdel/VDSearchField.h"
#include "Verdel/VDSegmented.h"
#include "Verdel/VDSettingsView.h"
#include "Verdel/VDSidebarItem.h"
#include "Verdel/VDSwitch.h"

#include <QHBoxLayout>
#include <QLabel>
#include <gtest/gtest.h>

namespace tw {
namespace {

using namespace kitrig;

// Left margin, in points, shared by the captions and the first column of widgets.
constexpr int left = 24;

// Sidebar rows (chosen under each identity, plain, disabled) and search fields (empty, with text).
void buildSidebar(QWidget* page, AppearanceName) {
    caption(page, "SIDEBAR ROWS · SELECTED PER APP · PLAIN · DISABLED", {left, 20});
    auto* card = new QWidget(page);
    card->setGeometry(left, 44, 420, 150);
    int y = 0;
    // x stays 0, so the identity rows stack in one column, 32 apart (30 high plus a 2-point gap).
    int x = 0;
    for (VDApp app : VDApp::allCases) {
        auto* row = new VDSidebarItem(app.name(), GlyphName::head, true, {}, card);
        setVdApp(row, app);
        // The object name is the app's raw value, so the test can find each row with
        // `placeOf(page, rawValue)`.
        row->setObjectName(QString::fromLatin1(app.rawValue().data(), qsizetype(app.rawValue().size())));
        row->setGeometry(x, y, 158, 30);
        y += 32;
    }
    auto* plain = new VDSidebarItem("Media Keys", GlyphName::playpause, false, {}, card);
    plain->setObjectName("plain");
    plain->setGeometry(x, y, 158, 30);
    auto* disabled = new VDSidebarItem("General", GlyphName::gear, true, {}, card);
    disabled->setEnabled(false);
    // The disabled row and the long-title row go in a second column, 200 points to the right.
    disabled->setGeometry(x + 200, 0, 158, 30);
    auto* longTitle = new VDSidebarItem("A page whose title runs long", GlyphName::sliders, true, {}, card);
    longTitle->setGeometry(x + 200, 32, 158, 30);

    caption(page, "SEARCH FIELDS · EMPTY · WITH TEXT", {left, 210});
    // These are static so that the capture-free getters can return them after build ends. The
    // setters drop every edit, so each field keeps the text it was built with.
    static QString empty;
    static QString typed = "mic";
    auto* first = new VDSearchField(
        "Search", [] { return empty; }, [](const QString&) {}, page);
    first->setGeometry(left, 236, 158, 28);
    auto* second = new VDSearchField(
        "Search", [] { return typed; }, [](const QString&) {}, page);
    second->setObjectName("typed");
    second->setGeometry(left + 200, 236, 158, 28);
}

struct SidebarSheetPage {
    static constexpr const char* name = "verdel-settings-sidebar";
    static constexpr QSize pageSize{460, 290};
    static void build(QWidget* page, AppearanceName appearance) { buildSidebar(page, appearance); }
};
using SidebarSheet = SheetTest<SidebarSheetPage>;

TEST_F(SidebarSheet, IsSavedAndDotsTakeTheAccentOfEachApp) {
    EXPECT_TRUE(sheet->saved());
    for (int page = 0; page < 2; ++page)
        for (VDApp app : VDApp::allCases) {
            const QRect row = sheet->placeOf(page, app.rawValue().data());
            // In row terms this is 158 - 10 - 3 = 145 from the left, the same dot spot as the
            // sidebar-item test. The added 0.5 samples the pixel's centre, and the tolerance of 8
            // allows for antialiasing.
            const QPointF dot(row.right() + 1 - 10 - 3, row.center().y() + 0.5);
            EXPECT_TRUE(near(sheet->at(page, dot), app.accent().resolve(appearanceOf(page)), 8))
                << describe(sheet->at(page, dot));
        }
}

// A sample page as the settings program builds one: boxes of switch rows, a row with a segmented
// control, choice rows, notes under the boxes and a button.
QWidget* samplePage() {
    // These values are static because the bindings' lambdas capture nothing and the toggles
    // capture by reference, and both must stay valid after this function returns. The values also
    // persist between calls, so each build starts from whatever the last one left.
    static bool icon = false, login = true, quality = true;
    static int position = 1, output = 0;
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 6, 0, 0);
    column->setSpacing(8);
    // Turns one bool into a getter/setter pair that both refer to it. This is sound here only
    // because every argument passed in is static.
    auto toggle = [](bool& value) {
        return std::pair{std::function<bool()>([&value] { return value; }),
                         std::function<void(bool)>([&value](bool on) { value = on; })};
    };
    auto [iconOn, setIcon] = toggle(icon);
    auto [loginOn, setLogin] = toggle(login);
    auto [qualityOn, setQuality] = toggle(quality);
    column->addWidget(new VDLabel("Menu bar", VDLabel::Tone::muted, true));
    column->addWidget(new VDGroup({
        new VDSwitchRow("Show the menu-bar icon", std::nullopt, GlyphName::gear, iconOn, setIcon),
        new VDRule(0),
        new VDSwitchRow("Start at login", "Opens quietly when you log in", std::nullopt, loginOn, setLogin),
        new VDRule(0),
        new VDRow(std::nullopt, "Icon side", std::nullopt,
                  new VDSegmented("Icon side",
                                  VDBinding<int>{[] { return position; }, [](int v) { position = v; }},
                                  std::vector<std::pair<int, QString>>{{0, "Left"}, {1, "Right"}})),
        new VDRule(0),
        new VDSwitchRow("Keep music quality", std::nullopt, std::nullopt, qualityOn, setQuality),
    }));
    column->addWidget(new VDNote("Headphones you save get their own icon in the menu bar. One click connects "
                                 "them and makes them the sound output; a second click disconnects them."));
    column->addWidget(new VDLabel("Microphone", VDLabel::Tone::muted, true));
    // `output` starts at 0, so the built-in microphone row shows as the choice.
    column->addWidget(new VDGroup({new VDChoiceRows(
        VDBinding<int>{[] { return output; }, [](int v) { output = v; }},
        std::vector<VDChoiceOption<int>>{{0, "Built-in Microphone", "MacBook Pro", true},
                                         {1, "Headset", std::nullopt, true},
                                         {2, "Studio Display Microphone", "Not connected", false}})}));
    auto* button =
        new VDButton("Open the Guide",
                     VDButtonStyle(VDButtonStyle::Variant::secondary, VDButtonStyle::Size::sm, true), {});
    // With an alignment set, the layout gives the button its own width instead of stretching it
    // across the column.
    column->addWidget(button, 0, Qt::AlignLeft);
    return body;
}

std::vector<VDSettingsPage> samplePages() {
    auto pages = fourPages();
    // Only the first page's body is replaced, and buildWindow selects "general", so the sheet
    // shows this sample page.
    pages[0].content = samplePage;
    return pages;
}

void buildWindow(QWidget* page, AppearanceName appearance) {
    // Static so the capture-free getter can return it. The selection setter is empty, so clicks in
    // the sheet never change the page.
    static QString selection = "general";
    auto* view = new VDSettingsView(
        VDApp::tonwell, "1.4.2", samplePages(), [] { return selection; }, {}, page);
    view->setObjectName("view");
    // The page's text follows the appearance like the kit's own pieces.
    for (QLabel* label : view->findChildren<QLabel*>())
        if (!qobject_cast<KitText*>(label))
            label->setStyleSheet(QString("color: %1").arg(VD::inkMuted.resolve(appearance).name()));
    // Height comes from the view's ideal height, so the whole page is drawn; the test checks that
    // this fits in 720.
    view->setGeometry(0, 0, 620, view->idealHeight());
    settle(page);
    // The shown page's first field takes the focus, and its blinking caret would land in the picture in
    // whatever phase the render meets it.
    if (QWidget* focused = page->focusWidget())
        focused->clearFocus();
}

struct WindowSheetPage {
    static constexpr const char* name = "verdel-settings-window";
    static constexpr QSize pageSize{620, 720};
    static void build(QWidget* page, AppearanceName appearance) { buildWindow(page, appearance); }
};
using WindowSheet = SheetTest<WindowSheetPage>;

TEST_F(WindowSheet, IsSavedAndTheWholePageFits) {
    EXPECT_TRUE(sheet->saved());
    for (int page = 0; page < 2; ++page) {
        auto* view = sheet->page(page)->findChild<VDSettingsView*>("view");
        ASSERT_NE(view, nullptr);
        EXPECT_LE(view->idealHeight(), WindowSheetPage::pageSize.height());
        // The card: sunk, 8 in from the window's edges.
        EXPECT_TRUE(near(sheet->at(page, {100, 30}), VD::sunk.resolve(appearanceOf(page)), 2));
        // x 4 lies inside the 8-point margin around the card, so the window's paper shows there
        // rather than the sunk card.
        EXPECT_TRUE(near(sheet->at(page, {4, 30}), VD::paper.resolve(appearanceOf(page)), 2));
    }
}

} // namespace
} // namespace tw
