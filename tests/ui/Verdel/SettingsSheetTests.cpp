#include "SettingsPages.h"
#include "SheetRig.h"
#include "Verdel/VDButtonStyle.h"
#include "Verdel/VDLabel.h"
#include "Verdel/VDRule.h"
#include "Verdel/VDSearchField.h"
#include "Verdel/VDSettingsView.h"
#include "Verdel/VDSidebarItem.h"
#include "Verdel/VDSwitch.h"

#include <QHBoxLayout>
#include <QLabel>
#include <gtest/gtest.h>

namespace tw {
namespace {

using namespace kitrig;

constexpr int left = 24;

// Sidebar rows (chosen under each identity, plain, disabled) and search fields (empty, with text).
void buildSidebar(QWidget* page, AppearanceName) {
    caption(page, "SIDEBAR ROWS · SELECTED PER APP · PLAIN · DISABLED", {left, 20});
    auto* card = new QWidget(page);
    card->setGeometry(left, 44, 420, 150);
    int y = 0;
    int x = 0;
    for (VDApp app : VDApp::allCases) {
        auto* row = new VDSidebarItem(app.name(), GlyphName::head, true, {}, card);
        setVdApp(row, app);
        row->setObjectName(QString::fromLatin1(app.rawValue().data(), qsizetype(app.rawValue().size())));
        row->setGeometry(x, y, 158, 30);
        y += 32;
    }
    auto* plain = new VDSidebarItem("Media Keys", GlyphName::playpause, false, {}, card);
    plain->setObjectName("plain");
    plain->setGeometry(x, y, 158, 30);
    auto* disabled = new VDSidebarItem("General", GlyphName::gear, true, {}, card);
    disabled->setEnabled(false);
    disabled->setGeometry(x + 200, 0, 158, 30);
    auto* longTitle = new VDSidebarItem("A page whose title runs long", GlyphName::sliders, true, {}, card);
    longTitle->setGeometry(x + 200, 32, 158, 30);

    caption(page, "SEARCH FIELDS · EMPTY · WITH TEXT", {left, 210});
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

struct SidebarSheetSpec {
    static constexpr const char* name = "verdel-settings-sidebar";
    static constexpr QSize pageSize{460, 290};
    static void build(QWidget* page, AppearanceName appearance) { buildSidebar(page, appearance); }
};
using SidebarSheet = SheetTest<SidebarSheetSpec>;

TEST_F(SidebarSheet, IsSavedAndDotsTakeTheAccentOfEachApp) {
    EXPECT_TRUE(sheet->saved());
    for (int page = 0; page < 2; ++page)
        for (VDApp app : VDApp::allCases) {
            const QRect row = sheet->placeOf(page, app.rawValue().data());
            const QPointF dot(row.right() + 1 - 10 - 3, row.center().y() + 0.5);
            EXPECT_TRUE(near(sheet->at(page, dot), app.accent().resolve(appearanceOf(page)), 8))
                << describe(sheet->at(page, dot));
        }
}

// A sample page of plain kit pieces: captions, lines of text, switches and a button.
QWidget* samplePage() {
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 6, 0, 0);
    column->setSpacing(10);
    column->addWidget(new VDLabel("Menu bar", VDLabel::Tone::muted, true));
    for (const char* title : {"Show the menu-bar icon", "Start at login", "Keep music quality"}) {
        auto* row = new QHBoxLayout;
        row->addWidget(new KitText(title, VDType::text, VD::ink));
        row->addStretch(1);
        row->addWidget(new VDSwitch(title, title[0] != 'S' || title[1] == 't'));
        column->addLayout(row);
        column->addWidget(new VDRule(0));
    }
    auto* note =
        new QLabel("Headphones you save get their own icon in the menu bar. One click connects them and "
                   "makes them the sound output; a second click disconnects them.");
    note->setWordWrap(true);
    note->setFont(VDType(VDType::small).font());
    column->addWidget(note);
    auto* button =
        new VDButton("Open the Guide",
                     VDButtonStyle(VDButtonStyle::Variant::secondary, VDButtonStyle::Size::sm, true), {});
    column->addWidget(button, 0, Qt::AlignLeft);
    return body;
}

std::vector<VDSettingsPage> samplePages() {
    auto pages = fourPages();
    pages[0].content = samplePage;
    return pages;
}

void buildWindow(QWidget* page, AppearanceName appearance) {
    static QString selection = "general";
    auto* view = new VDSettingsView(
        VDApp::tonwell, "1.4.2", samplePages(), [] { return selection; }, {}, page);
    view->setObjectName("view");
    // The page's text follows the appearance like the kit's own pieces.
    for (QLabel* label : view->findChildren<QLabel*>())
        if (!qobject_cast<KitText*>(label))
            label->setStyleSheet(QString("color: %1").arg(VD::inkMuted.resolve(appearance).name()));
    view->setGeometry(0, 0, 620, view->idealHeight());
}

struct WindowSheetSpec {
    static constexpr const char* name = "verdel-settings-window";
    static constexpr QSize pageSize{620, 460};
    static void build(QWidget* page, AppearanceName appearance) { buildWindow(page, appearance); }
};
using WindowSheet = SheetTest<WindowSheetSpec>;

TEST_F(WindowSheet, IsSavedAndTheWholePageFits) {
    EXPECT_TRUE(sheet->saved());
    for (int page = 0; page < 2; ++page) {
        auto* view = sheet->page(page)->findChild<VDSettingsView*>("view");
        ASSERT_NE(view, nullptr);
        EXPECT_LE(view->idealHeight(), WindowSheetSpec::pageSize.height());
        // The card: sunk, 8 in from the window's edges.
        EXPECT_TRUE(near(sheet->at(page, {100, 30}), VD::sunk.resolve(appearanceOf(page)), 2));
        EXPECT_TRUE(near(sheet->at(page, {4, 30}), VD::paper.resolve(appearanceOf(page)), 2));
    }
}

} // namespace
} // namespace tw
