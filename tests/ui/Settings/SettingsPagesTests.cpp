/*
 * Checks the four settings pages that SettingsPages::make builds around the rig's AgentLink. It
 * covers their sidebar order and metadata, keyword search through VDSettingsView::shown, and that
 * building every pane's content sends no command on the bus. Each test builds a fresh
 * SettingsAppRig, so settings and the bus start empty.
 */
#include "SettingsApp/SettingsPages.h"
#include "SettingsRig.h"
#include "Verdel/VDSettingsView.h"

#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

namespace tw::test {
namespace {

TEST(SettingsPages, FourPagesInSidebarOrder) {
    SettingsAppRig rig;
    auto pages = SettingsPages::make(rig.link);
    // Asserted before the loop, because the loop bounds on pages.size() but also indexes expected;
    // a fifth page would read past expected.
    ASSERT_EQ(pages.size(), 4u);
    struct Expected {
        QString id;
        QString title;
        GlyphName glyph;
        QStringList keywords;
    };
    std::vector<Expected> expected{
        {"general", "General", GlyphName::gear, {"login", "startup", "menu bar", "icon", "guide"}},
        {"headphones",
         "Headphones",
         GlyphName::head,
         {"devices", "bluetooth", "earbuds", "speaker", "shortcut", "hotkey", "sleep", "wake"}},
        {"audio", "Audio", GlyphName::note, {"music quality", "microphone", "mic", "calls", "input"}},
        {"keys", "Media Keys", GlyphName::playpause, {"play", "spotify", "music", "accessibility", "pause"}},
    };
    for (std::size_t i = 0; i < pages.size(); ++i) {
        EXPECT_EQ(pages[i].id, expected[i].id);
        EXPECT_EQ(pages[i].title, expected[i].title);
        // The page id names the failing page, since the glyph alone would not tell which entry
        // differs.
        EXPECT_EQ(pages[i].glyph, expected[i].glyph) << pages[i].id.toStdString();
        EXPECT_EQ(pages[i].keywords, expected[i].keywords);
    }
}

TEST(SettingsPages, SearchFindsTheOnePageOfAKeyword) {
    SettingsAppRig rig;
    auto pages = SettingsPages::make(rig.link);
    struct Case {
        QString query;
        QString page;
    };
    // " MIC " has spaces and capitals, so shown must trim and fold case. "mic" also starts
    // "microphone", but both words are on the audio page, so it still finds exactly one page.
    for (const auto& c : std::vector<Case>{
             {" MIC ", "audio"}, {"hotkey", "headphones"}, {"startup", "general"}, {"pause", "keys"}}) {
        auto shown = VDSettingsView::shown(pages, c.query);
        // Asserted so a case with no match stops before shown[0] is read.
        ASSERT_EQ(shown.size(), 1u) << c.query.toStdString();
        EXPECT_EQ(shown[0]->id, c.page);
    }
}

TEST(SettingsPages, EveryPaneUsesTheOneLinkAndGreetsNoMore) {
    SettingsAppRig rig;
    auto pages = SettingsPages::make(rig.link);
    // Building the rig and the pages may already have sent commands, such as the link's greeting;
    // clearing them leaves only what pane content sends.
    rig.clearCommands();
    // Two rounds, so a pane that sends a command each time its content is built is caught, not
    // only on first use.
    for (int round = 0; round < 2; ++round)
        for (const auto& page : pages)
            std::unique_ptr<QWidget>(page.content());
    EXPECT_TRUE(rig.commands().empty());
}

} // namespace
} // namespace tw::test
