/*
 * Drives the idle-play controller through handle() on a simulated machine and checks what one
 * press leads to: depending on the stored setting, a player opens in the background, nothing
 * happens, or a floating card asks what to do. IdleRig installs the chosen players, sets up two
 * fixed screens and a mouse position, and then owns the controller. Its helpers reach the card
 * through idle->panel() and find buttons by their shown text. Tests call handle(), inspect or
 * click the card, and then advance the simulated clock so timed work runs, such as a player
 * starting or the ten-second dismissal. Each table case builds a fresh rig, so no card or setting
 * carries over from one case to the next.
 */
#include "Services/IdlePlayController.h"
#include "Verdel/KitText.h"
#include "Verdel/VDSwitch.h"
#include "tests/support/AgentRig.h"
#include "tests/support/TempDir.h"
#include "tests/ui/Agent/FloatingRig.h"
#include "tests/ui/Verdel/KitRig.h"

#include <QAccessible>
#include <QApplication>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>

namespace tw::test {
namespace {

// Bundle identifiers that the simulated workspace installs and the simulated players report on.
// The tables write the same identifiers as literals, and a std::string compares equal to them by
// content.
const std::string kMusic = "com.apple.Music";
const std::string kSpotify = "com.spotify.client";

// The idle-play controller on a simulated Mac with the players that are installed, the main screen and a
// second one, and the mouse on the main screen.
struct IdleRig {
    AgentRig agent;
    // The list gives the screen order and the point is the starting mouse position. The placement
    // test replaces both with setScreens and moveMouse before any press.
    FixedScreens screens{{mainDisplay, sideDisplay}, {700, 400}};
    std::unique_ptr<IdlePlayController> idle;

    // The kMusic app is installed before the kSpotify app. When icons names a folder, each app
    // gets a PNG path inside it; otherwise the app has no icon. The controller is built only after
    // both installs.
    explicit IdleRig(bool spotify = true, bool music = true,
                     std::optional<std::string> icons = std::nullopt) {
        if (music)
            agent.world.workspace.install(
                {kMusic, "Music", "/System/Applications/Music.app",
                 icons ? std::optional<std::filesystem::path>(*icons + "/music.png") : std::nullopt});
        if (spotify)
            agent.world.workspace.install(
                {kSpotify, "Spotify", "/Applications/Spotify.app",
                 icons ? std::optional<std::filesystem::path>(*icons + "/spotify.png") : std::nullopt});
        idle = std::make_unique<IdlePlayController>(agent.machine, screens);
    }
    // The controller is released before flushDeletes runs, so objects it left for later deletion
    // are handled before the rig goes away.
    ~IdleRig() {
        idle.reset();
        flushDeletes();
    }

    // panel() goes null as soon as the card is dismissed, even while its window is still fading
    // out. The tests therefore read a null card as "dismissed" and use a QPointer to tell when the
    // window is actually gone.
    FloatingPanel* card() const { return idle->panel(); }
    IdlePlayView* view() const { return card() ? card()->findChild<IdlePlayView*>() : nullptr; }
    // Returns the first button whose text equals title, or null if there is none. It dereferences
    // card(), so a card must be showing.
    VDButton* button(const QString& title) const {
        for (VDButton* b : card()->findChildren<VDButton*>())
            if (b->text() == title)
                return b;
        return nullptr;
    }
    // Titles come in the order findChildren returns them, which the choices test compares against
    // its expected list.
    std::vector<QString> buttonTitles() const {
        std::vector<QString> titles;
        for (VDButton* b : card()->findChildren<VDButton*>())
            titles.push_back(b->text());
        return titles;
    }
    // Clicks the centre of the widget with no modifiers. Because it takes a QAbstractButton, it
    // serves the remember switch as well as the buttons.
    void click(QAbstractButton* button) {
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    }
    IdlePlayAction setting() const { return agent.settings.idlePlay(); }
    // Long enough for a player to open and be told to play.
    void settle() { agent.clock.advance(6); }
    bool playing(const std::string& id) const {
        return agent.world.players.status(id).state == sim::SimPlayers::State::playing;
    }
};

// One press for each stored setting. The test checks whether a card appears, which player plays
// after settle, that every open ran without activation, and that the press never changes the
// stored setting. If the preferred player is missing, the press falls back to the card rather than
// to the other player.
TEST(IdlePlay, ThePressBySetting) {
    struct Case {
        const char* what;
        IdlePlayAction setting;
        bool spotifyInstalled;
        bool card;
        const char* plays; // none: nothing plays
    };
    const Case cases[] = {
        {"nothing", IdlePlayAction::nothing, true, false, nullptr},
        {"ask", IdlePlayAction::ask, true, true, nullptr},
        {"Spotify installed", IdlePlayAction::spotify, true, false, "com.spotify.client"},
        {"Spotify not installed: the card", IdlePlayAction::spotify, false, true, nullptr},
        {"Music", IdlePlayAction::music, false, false, "com.apple.Music"},
    };
    for (const Case& c : cases) {
        IdleRig rig(c.spotifyInstalled);
        rig.agent.settings.setIdlePlay(c.setting);
        rig.idle->handle();
        EXPECT_EQ(rig.card() != nullptr, c.card) << c.what;
        rig.settle();
        // A case with a null plays expects neither player to be playing, because c.plays && ... is
        // false for both identifiers.
        for (const std::string& id : {kMusic, kSpotify})
            EXPECT_EQ(rig.playing(id), c.plays && id == c.plays) << c.what << " " << id;
        // Opened in the background.
        for (const auto& open : rig.agent.world.workspace.opens())
            EXPECT_FALSE(open.configuration.activates) << c.what;
        EXPECT_EQ(rig.setting(), c.setting) << c.what;
    }
}

// The card's buttons for each install combination are the installed players in a fixed order, then
// Do Nothing, and only the first player gets the primary style. The question names the player a
// second press would pick. That is kMusic when only one of them is missing, and still kMusic when
// both are missing. The remember switch starts on.
TEST(IdlePlay, TheCardsChoices) {
    struct Case {
        const char* what;
        bool spotify;
        bool music;
        std::vector<QString> buttons;
        const char* primary;
        QString question;
    };
    const QString again = QStringLiteral("What should \u25B6\uFE0E do? Press \u25B6\uFE0E again for ");
    const Case cases[] = {
        {"both",
         true,
         true,
         {"Open Spotify", "Open Music", "Do Nothing"},
         "Open Spotify",
         again + "Spotify."},
        {"only Music", false, true, {"Open Music", "Do Nothing"}, "Open Music", again + "Music."},
        {"only Spotify", true, false, {"Open Spotify", "Do Nothing"}, "Open Spotify", again + "Spotify."},
        {"neither: Music is not checked", false, false, {"Do Nothing"}, nullptr, again + "Music."},
    };
    for (const Case& c : cases) {
        IdleRig rig(c.spotify, c.music);
        rig.idle->handle();
        ASSERT_NE(rig.card(), nullptr) << c.what;
        EXPECT_EQ(rig.buttonTitles(), c.buttons) << c.what;
        for (VDButton* b : rig.card()->findChildren<VDButton*>()) {
            // When primary is null (no player installed), every button, Do Nothing included, must
            // be secondary.
            const bool primary = c.primary && b->text() == c.primary;
            EXPECT_EQ(b->buttonStyle().variant(),
                      primary ? VDButtonStyle::Variant::primary : VDButtonStyle::Variant::secondary)
                << c.what << " " << b->text().toStdString();
            EXPECT_EQ(b->buttonStyle().size(), VDButtonStyle::Size::sm);
            EXPECT_FALSE(b->buttonStyle().arrow());
        }
        EXPECT_EQ(rig.card()->findChild<KitText*>("question")->text(), c.question) << c.what;
        auto* toggle = rig.card()->findChild<VDSwitch*>();
        ASSERT_NE(toggle, nullptr);
        EXPECT_EQ(toggle->label(), "Remember my choice");
        EXPECT_TRUE(toggle->isOn()) << c.what;
        // The switch that is shown and the controller's choice object agree from the start.
        EXPECT_TRUE(rig.idle->choice()->remember());
    }
}

// The card sits 10 below the top of the visible frame of the screen under the mouse. It is centred
// horizontally within 1, which allows for rounding an odd width. With the mouse on no screen, the
// first screen in the list is used, so the third case lists sideDisplay first and expects its
// frame.
TEST(IdlePlay, TheCardUnderTheTopOfTheScreenWithTheMouse) {
    struct Case {
        const char* what;
        std::vector<ScreenLocator::Screen> screens;
        QPoint mouse;
        QRect visible; // where the card is centred, its top 10 below the top
    };
    const Case cases[] = {
        {"the main screen, under the menu bar",
         {mainDisplay, sideDisplay},
         {700, 400},
         mainDisplay.visibleFrame},
        {"the second screen", {mainDisplay, sideDisplay}, {3000, 700}, sideDisplay.visibleFrame},
        {"the mouse on no screen: the main one",
         {sideDisplay, mainDisplay},
         {-10, -10},
         sideDisplay.visibleFrame},
    };
    for (const Case& c : cases) {
        IdleRig rig;
        rig.screens.setScreens(c.screens);
        rig.screens.moveMouse(c.mouse);
        rig.idle->handle();
        ASSERT_NE(rig.card(), nullptr);
        const QRect frame = rig.card()->frameGeometry();
        // The window is exactly the view's size, so the checks on the frame place the view too.
        EXPECT_EQ(frame.size(), rig.view()->size()) << c.what;
        EXPECT_EQ(frame.top(), c.visible.top() + 10) << c.what;
        EXPECT_LE(std::abs(frame.center().x() - c.visible.center().x()), 1) << c.what;
    }
}

// The offscreen platform activates every window it shows, so only the flags can show that the card takes
// no activation.
TEST(IdlePlay, TheCardFloatsAndActsOnTheFirstClick) {
    IdleRig rig;
    rig.idle->handle();
    FloatingPanel* card = rig.card();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(card));
    EXPECT_TRUE(card->nonActivating());
    EXPECT_TRUE(card->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_EQ(card->traits().level, FloatingPanel::statusLevel);
    EXPECT_EQ(card->traits().collectionBehavior, 0x109u);
    // acceptsFirstMouse lets a click on the inactive card act straight away. The click at the end
    // relies on it to close the card at once.
    EXPECT_TRUE(card->traits().acceptsFirstMouse);
    // A screen reader announces the window by its role and title.
    QAccessibleInterface* windowAccess = QAccessible::queryAccessibleInterface(card);
    ASSERT_TRUE(windowAccess);
    EXPECT_EQ(windowAccess->role(), QAccessible::Dialog);
    EXPECT_EQ(windowAccess->text(QAccessible::Name), "Nothing is playing");
    rig.click(rig.button("Open Music"));
    // The click dismisses the card immediately, but the player only reaches the playing state
    // after settle.
    EXPECT_EQ(rig.card(), nullptr);
    rig.settle();
    EXPECT_TRUE(rig.playing(kMusic));
}

// Checks each button with the switch on and off. The button's choice is stored only when
// remembered; otherwise the setting stays ask. Either way, the chosen player plays after settle.
TEST(IdlePlay, TheButtons) {
    struct Case {
        const char* what;
        QString button;
        bool remember;
        IdlePlayAction stored;
        const char* plays;
    };
    const Case cases[] = {
        {"Open Spotify, remembered", "Open Spotify", true, IdlePlayAction::spotify, "com.spotify.client"},
        {"Open Music with the switch off", "Open Music", false, IdlePlayAction::ask, "com.apple.Music"},
        {"Do Nothing, remembered", "Do Nothing", true, IdlePlayAction::nothing, nullptr},
        {"Do Nothing with the switch off", "Do Nothing", false, IdlePlayAction::ask, nullptr},
    };
    for (const Case& c : cases) {
        // Turns reduced motion on, so the dismissed card hides without a fade and isVisible can be
        // checked right away.
        kitrig::SharedSettings motion(std::nullopt, true);
        IdleRig rig;
        rig.idle->handle();
        QPointer<FloatingPanel> card = rig.card();
        // The switch starts on, so one click turns it off.
        if (!c.remember)
            rig.click(card->findChild<VDSwitch*>());
        EXPECT_EQ(rig.idle->choice()->remember(), c.remember) << c.what;
        rig.click(rig.button(c.button));
        EXPECT_EQ(rig.card(), nullptr) << c.what;
        // The QPointer covers both outcomes, a deleted card or a hidden one.
        EXPECT_FALSE(card && card->isVisible()) << c.what;
        EXPECT_EQ(rig.setting(), c.stored) << c.what;
        rig.settle();
        for (const std::string& id : {kMusic, kSpotify})
            EXPECT_EQ(rig.playing(id), c.plays && id == c.plays) << c.what << " " << id;
        // The next press asks again, or does nothing once "nothing" is stored.
        rig.idle->handle();
        // Only a stored ask shows the card again. For example, the first case stores kSpotify's
        // choice, so the next press opens that player without a card.
        EXPECT_EQ(rig.card() != nullptr, c.stored == IdlePlayAction::ask) << c.what;
    }
}

// A press while the card is up acts as its suggested button: it closes the card, opens the
// suggested player, and stores that player only if the switch is on. The 9.9 s wait keeps the card
// inside its ten-second life.
TEST(IdlePlay, ASecondPressPicksTheSuggestedPlayer) {
    struct Case {
        const char* what;
        bool spotifyInstalled;
        bool remember;
        IdlePlayAction stored;
        const std::string& plays;
    };
    const Case cases[] = {
        {"Spotify, remembered", true, true, IdlePlayAction::spotify, kSpotify},
        {"Spotify with the switch off", true, false, IdlePlayAction::ask, kSpotify},
        {"no Spotify: Music", false, true, IdlePlayAction::music, kMusic},
    };
    for (const Case& c : cases) {
        IdleRig rig(c.spotifyInstalled);
        rig.idle->handle();
        // The choice is set through the controller, and the switch shown on the card is expected
        // to follow it.
        rig.idle->choice()->setRemember(c.remember);
        EXPECT_EQ(rig.card()->findChild<VDSwitch*>()->isOn(), c.remember) << c.what;
        rig.agent.clock.advance(9.9);
        rig.idle->handle();
        EXPECT_EQ(rig.card(), nullptr) << c.what;
        EXPECT_EQ(rig.setting(), c.stored) << c.what;
        rig.settle();
        EXPECT_TRUE(rig.playing(c.plays)) << c.what;
        // The dismissal went with the card: nothing is left to close the next one early.
        rig.agent.settings.setIdlePlay(IdlePlayAction::ask);
        rig.idle->handle();
        rig.agent.clock.advance(9.9);
        EXPECT_NE(rig.card(), nullptr) << c.what;
    }
}

// The card fades in from alpha 0 over 200 ms and stays exactly 10 s on the simulated clock:
// present at 9.99 s, dismissed at 10.00 s. It then fades to 0 over 180 ms while panel() already
// returns null, is hidden when the fade ends, and is deleted once deferred deletes are flushed. A
// timeout dismissal leaves the setting at ask.
TEST(IdlePlay, TheCardDismissesItselfAfterTenSecondsAndFades) {
    IdleRig rig;
    rig.idle->handle();
    QPointer<FloatingPanel> card = rig.card();
    // Fading in from nothing over 0.2 s.
    EXPECT_NEAR(card->alphaValue(), 0, 0.01);
    EXPECT_EQ(card->fade().state(), QAbstractAnimation::Running);
    EXPECT_EQ(card->fade().duration(), 200);
    // Jumps the animation to its end instead of waiting in real time.
    card->fade().setCurrentTime(200);
    EXPECT_NEAR(card->alphaValue(), 1, 0.01);

    rig.agent.clock.advance(9.99);
    EXPECT_EQ(rig.card(), card.data());
    rig.agent.clock.advance(0.01);
    EXPECT_EQ(rig.card(), nullptr);
    // Out over 0.18 s, then ordered out and gone.
    ASSERT_FALSE(card.isNull());
    EXPECT_TRUE(card->isVisible());
    EXPECT_EQ(card->fade().duration(), 180);
    EXPECT_EQ(card->fade().endValue().toReal(), 0.0);
    card->fade().setCurrentTime(180);
    EXPECT_FALSE(card->isVisible());
    flushDeletes();
    EXPECT_TRUE(card.isNull());
    EXPECT_EQ(rig.setting(), IdlePlayAction::ask);

    // A press while a card fades out is a first press.
    rig.idle->handle();
    QPointer<FloatingPanel> next = rig.card();
    // After 10 s, the new card's own timer has dismissed it. next is still alive while it fades
    // but is no longer the panel, so the following press makes a third card instead of picking a
    // player.
    rig.agent.clock.advance(10);
    ASSERT_FALSE(next.isNull());
    rig.idle->handle();
    EXPECT_NE(rig.card(), nullptr);
    EXPECT_NE(rig.card(), next.data());
    EXPECT_EQ(rig.setting(), IdlePlayAction::ask);
}

// With reduced motion, the card appears at full opacity with no running fade, and the 10 s
// dismissal hides it at once.
TEST(IdlePlay, ReducedMotionShowsAndHidesAtOnce) {
    kitrig::SharedSettings motion(std::nullopt, true);
    IdleRig rig;
    rig.idle->handle();
    QPointer<FloatingPanel> card = rig.card();
    EXPECT_NEAR(card->alphaValue(), 1, 0.01);
    EXPECT_NE(card->fade().state(), QAbstractAnimation::Running);
    rig.agent.clock.advance(10);
    EXPECT_FALSE(card && card->isVisible());
}

// With the stored player missing, every press shows the card. A second press replaces the first
// card rather than acting as its second press, so the stored setting is kept, and the new card
// offers only the installed player.
TEST(IdlePlay, AnUninstalledChoiceShowsOneCardAtATime) {
    kitrig::SharedSettings motion(std::nullopt, true);
    IdleRig rig(false);
    rig.agent.settings.setIdlePlay(IdlePlayAction::spotify);
    rig.idle->handle();
    QPointer<FloatingPanel> first = rig.card();
    rig.idle->handle();
    QPointer<FloatingPanel> second = rig.card();
    ASSERT_NE(second.data(), nullptr);
    EXPECT_NE(first.data(), second.data());
    EXPECT_FALSE(first && first->isVisible());
    EXPECT_TRUE(second->isVisible());
    EXPECT_EQ(rig.buttonTitles(), (std::vector<QString>{"Open Music", "Do Nothing"}));
    EXPECT_EQ(rig.setting(), IdlePlayAction::spotify);
    // The first card's dismissal went with it: the second lasts its own 10 s.
    rig.agent.clock.advance(9.9);
    EXPECT_EQ(rig.card(), second.data());
}

// Player icons for the pictures: rounded squares in the players' colours.
void writeIcon(const QString& path, QColor color) {
    // A 64 by 64 transparent image with a square of side 56, inset by 4, with corners of radius
    // 14. save picks PNG from the file's extension.
    QImage image(64, 64, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(color);
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(QRectF(4, 4, 56, 56), 14, 14);
    painter.end();
    image.save(path);
}

// Renders the card in light and dark with real icon files and saves a picture of each. The pixel
// at view point (width / 2, 3), rendered at scale 2, must match the surface colour for that
// appearance.
TEST(IdlePlay, Pictures) {
    TempDir icons;
    writeIcon(QString::fromStdString((icons.path() / "spotify.png").string()), QColor(30, 215, 96));
    writeIcon(QString::fromStdString((icons.path() / "music.png").string()), QColor(250, 45, 85));
    for (auto appearance : {AppearanceName::light, AppearanceName::dark}) {
        kitrig::SharedSettings shared(appearance);
        IdleRig rig(true, true, icons.path().string());
        rig.idle->handle();
        // The player buttons are AppButton instances, and this one's icon must have loaded from
        // the file.
        auto* spotify = dynamic_cast<AppButton*>(rig.button("Open Spotify"));
        ASSERT_NE(spotify, nullptr);
        EXPECT_FALSE(spotify->icon().isNull());
        IdlePlayView* view = rig.view();
        const QImage image = kitrig::render(*view, 2);
        // The surface colour inside the ring.
        EXPECT_TRUE(
            kitrig::near(kitrig::at(image, {view->width() / 2.0, 3}), VD::surface.resolve(appearance)))
            << kitrig::describe(kitrig::at(image, {view->width() / 2.0, 3}));
        EXPECT_TRUE(savePicture(image, "idle-play-" + rawValue(appearance) + ".png"));
    }
}

} // namespace
} // namespace tw::test
