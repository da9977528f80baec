/*
 * Tests MediaKeysRow against a simulated macOS, checking its status line, its switch, the
 * Accessibility button and the options menu. KeysRig::make sets the media-keys setting and the
 * Accessibility permission and, if asked, starts the key tap. It then lets 0.5 s of simulated time
 * pass before building the row, so the row first reads an up-to-date state. Menus are read through
 * lines(), which writes checks and disabled states as text so whole menus compare as string lists.
 */
#include "UI/ActionItem.h"
#include "UI/MediaKeysRow.h"
#include "Verdel/VDIconButton.h"
#include "Verdel/VDSwitch.h"
#include "tests/ui/Panel/PanelRig.h"

#include <QApplication>
#include <QMenu>
#include <QTest>
#include <gtest/gtest.h>

namespace tw::test {
namespace {

// Used to build the expected detail strings and the options menu's section title.
const QString kPlay = QStringLiteral("\u25B6\uFE0E");

struct KeysRig : PanelRig {
    // Records model.close calls, in order.
    std::vector<std::string> calls;
    std::unique_ptr<MediaKeysRow> row;

    KeysRig() {
        model.close = [this] { calls.push_back("close"); };
        // Installs the platform Music app so "Open Music" is enabled; the other player is not
        // installed, so it shows as not installed.
        world.workspace.install({"com.apple.Music", "Music", "/System/Applications/Music.app", std::nullopt});
    }
    // Media keys on or off, Accessibility granted or not, then the tap started (or not) and the row made.
    MediaKeysRow& make(bool enabled, bool trusted = true, bool startTap = true) {
        settings.setMediaKeysEnabled(enabled);
        world.accessibility.setTrusted(trusted);
        if (startTap)
            s.mediaKeys.start();
        clock.advance(0.5);
        // Each call makes a new row; the clock advance comes first, so a started tap is no longer
        // "Starting…" when the row reads it.
        row = std::make_unique<MediaKeysRow>(model);
        return *row;
    }
};

// "<title>[ ✓][ (disabled)]" per item, "---" per separator; sections show their title.
QStringList lines(const QMenu& menu) {
    QStringList out;
    for (QAction* action : menu.actions()) {
        // Only separators without text become "---"; a separator with text is a section header and
        // is printed by its title.
        if (action->isSeparator() && action->text().isEmpty()) {
            out << "---";
            continue;
        }
        QString line = plainMenuText(action->text());
        // Only ActionItem entries carry a check state, so plain QActions never get a mark.
        if (auto* item = qobject_cast<ActionItem*>(action))
            line += item->state() == Qt::Checked ? " ✓" : "";
        out << line + (action->isEnabled() ? "" : " (disabled)");
    }
    return out;
}

TEST(MediaKeysRow, StatusLineLitDiscAndAccessibilityButton) {
    struct Case {
        const char* name;
        bool enabled;
        bool paused;
        bool trusted;
        bool startTap;
        const char* idlePlay; // stored word; null: none
        bool musicPlays;
        QString detail;
        bool on;
        bool allowShown;
    };
    // When the keys are off, Accessibility makes no difference. Paused keeps the switch on but
    // leaves the row unlit. A tap that has not started shows "Starting…". Without Accessibility
    // the allow button appears. An unknown idle word reads as "ask".
    const std::vector<Case> cases{
        {"off", false, false, true, true, nullptr, false,
         kPlay + ", \u23ED\uFE0E and \u23EE\uFE0E go where macOS sends them", false, false},
        {"off, untrusted", false, false, false, true, nullptr, false,
         kPlay + ", \u23ED\uFE0E and \u23EE\uFE0E go where macOS sends them", false, false},
        {"paused", true, true, true, true, nullptr, false, "Paused: macOS handles the keys", false, false},
        {"tap not started", true, false, true, false, nullptr, false, "Starting…", true, false},
        {"untrusted", true, false, false, true, nullptr, false, "Needs Accessibility to read the keys", true,
         true},
        {"a player plays", true, false, true, true, nullptr, true, "Controls Music", true, false},
        {"idle: spotify", true, false, true, true, "spotify", false,
         "Nothing playing: " + kPlay + " will open spotify", true, false},
        {"idle: music", true, false, true, true, "music", false,
         "Nothing playing: " + kPlay + " will open music", true, false},
        {"idle: ask", true, false, true, true, "ask", false,
         "Nothing playing: " + kPlay + " asks what to open", true, false},
        {"idle: nothing", true, false, true, true, "nothing", false,
         "Nothing playing: " + kPlay + " does nothing", true, false},
        {"idle: unknown word", true, false, true, true, "shuffle", false,
         "Nothing playing: " + kPlay + " asks what to open", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KeysRig rig;
        rig.settings.setMediaKeysPaused(c.paused);
        // Written as a raw store value, so words the setting does not define, such as "shuffle",
        // can be tested.
        if (c.idlePlay)
            rig.settings.store().set("mediaKeys.idlePlay", std::string(c.idlePlay));
        if (c.musicPlays) {
            // The player is playing 3 s before the row is made, so it is the one the row reports
            // controlling.
            rig.world.setPlaying(rig.world.launchApp("com.apple.Music"), true);
            rig.clock.advance(3);
        }
        MediaKeysRow& row = rig.make(c.enabled, c.trusted, c.startTap);
        EXPECT_EQ(row.title(), "Media keys");
        EXPECT_EQ(row.glyph(), GlyphName::playpause);
        EXPECT_EQ(row.detail(), c.detail);
        EXPECT_EQ(row.on(), c.on);
        // The pause flag does not move the switch.
        EXPECT_EQ(row.enabledSwitch()->isOn(), c.enabled);
        EXPECT_EQ(!row.allowAccessibility()->isHidden(), c.allowShown);
        EXPECT_EQ(row.highlighted(), false);
    }
}

TEST(MediaKeysRow, RefreshedInPlaceAtEachStep) {
    KeysRig rig;
    MediaKeysRow& row = rig.make(true, false);
    RowAction* allow = row.allowAccessibility();
    EXPECT_FALSE(allow->isHidden());
    // The user grants the permission; the tap's health check sees it and the panel redraws.
    rig.world.accessibility.setTrusted(true);
    rig.clock.advance(1.5);
    rig.step();
    EXPECT_EQ(row.detail(), "Nothing playing: " + kPlay + " asks what to open");
    EXPECT_TRUE(allow->isHidden());
    // The same button object is kept, because the row is refreshed rather than rebuilt.
    EXPECT_EQ(row.allowAccessibility(), allow);
}

TEST(MediaKeysRow, TheSwitchWritesTheSettingAndPromptsOnlyWhenNotTrusted) {
    for (bool trusted : {true, false}) {
        SCOPED_TRACE(trusted ? "trusted" : "not trusted");
        KeysRig rig;
        MediaKeysRow& row = rig.make(false, trusted);
        // Turning the switch on prompts once without Accessibility and never with it.
        QTest::mouseClick(row.enabledSwitch(), Qt::LeftButton);
        EXPECT_TRUE(rig.settings.mediaKeysEnabled());
        EXPECT_EQ(rig.world.accessibility.prompts(), trusted ? 0 : 1);
        // Turning it off never prompts.
        QTest::mouseClick(row.enabledSwitch(), Qt::LeftButton);
        EXPECT_FALSE(rig.settings.mediaKeysEnabled());
        EXPECT_EQ(rig.world.accessibility.prompts(), trusted ? 0 : 1);
    }
}

TEST(MediaKeysRow, AllowAccessibilityClosesThePanelPromptsAndOpensThePane) {
    KeysRig rig;
    MediaKeysRow& row = rig.make(true, false);
    const int before = rig.world.accessibility.prompts();
    QTest::mouseClick(row.allowAccessibility(), Qt::LeftButton);
    // The panel is closed exactly once.
    EXPECT_EQ(rig.calls, std::vector<std::string>{"close"});
    EXPECT_EQ(rig.world.accessibility.prompts(), before + 1);
    EXPECT_EQ(rig.world.workspace.openedURLs(),
              std::vector<std::string>{
                  "x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility"});
}

TEST(MediaKeysRow, OptionsMenu) {
    struct Case {
        const char* name;
        bool enabled;
        bool paused;
        const char* idlePlay;
        QStringList lines;
    };
    const QString section = "When Nothing Is Playing, " + kPlay;
    const std::vector<Case> cases{
        // Spotify is not installed: still shown as chosen, disabled.
        {"off, spotify chosen",
         false,
         false,
         "spotify",
         {"Pause Media Keys (disabled)", "---", section, "Ask Me",
          "Open Spotify (not installed) ✓ (disabled)", "Open Music", "Do Nothing"}},
        {"on and paused",
         true,
         true,
         "nothing",
         {"Pause Media Keys ✓", "---", section, "Ask Me", "Open Spotify (not installed) (disabled)",
          "Open Music", "Do Nothing ✓"}},
        {"an unknown word",
         true,
         false,
         "shuffle",
         {"Pause Media Keys", "---", section, "Ask Me ✓", "Open Spotify (not installed) (disabled)",
          "Open Music", "Do Nothing"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KeysRig rig;
        rig.settings.setMediaKeysPaused(c.paused);
        // Set through the raw store, as in the status-line test, so the unknown word reaches the
        // menu.
        rig.settings.store().set("mediaKeys.idlePlay", std::string(c.idlePlay));
        rig.make(c.enabled);
        QMenu menu;
        MediaKeysRow::fillOptions(menu, rig.s);
        EXPECT_EQ(lines(menu), c.lines);
    }
}

TEST(MediaKeysRow, OptionsWriteTheSettings) {
    KeysRig rig;
    MediaKeysRow& row = rig.make(true);
    {
        QMenu menu;
        MediaKeysRow::fillOptions(menu, rig.s);
        // Read again when chosen: another writer paused the keys since the menu opened.
        rig.settings.setMediaKeysPaused(true);
        // Pause is toggled from the value read when the item fires, so the paused state flips to
        // not paused.
        menu.actions()[0]->trigger();
        EXPECT_FALSE(rig.settings.mediaKeysPaused());
        menu.actions()[5]->trigger(); // "Open Music"
        EXPECT_EQ(rig.settings.idlePlay(), IdlePlayAction::music);
    }
    // After the redraw, the status line reflects the new idle choice.
    rig.step();
    EXPECT_EQ(row.detail(), "Nothing playing: " + kPlay + " will open music");

    // The row's button opens the menu at the pointer.
    QTest::mouseClick(row.optionsButton(), Qt::LeftButton, {}, QPoint(12, 12));
    auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_TRUE(popup);
    EXPECT_EQ(plainMenuText(popup->actions()[0]->text()), "Pause Media Keys");
    popup->close();
}

} // namespace
} // namespace tw::test
