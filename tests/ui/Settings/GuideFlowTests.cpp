/*
 * Tests the setup guide: how a stored first step is parsed, how the guide window links to the
 * agent when first shown, and how steps move forward and back with a cross-fade. They also cover
 * which agent values call the guide back and how the window behaves. GuideRig bundles a settings
 * rig with a guide, exposes its view and window, and counts finishes. Visibility travels as
 * guideVisible notices on the local centre, which both the drag tile and the tests post. Escape,
 * the close button and teardown each end or detach the guide once.
 */
#include "GuideRig.h"
#include "SettingsApp/DragTileController.h"
#include "Verdel/VDColor.h"

#include <QAccessible>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>

namespace tw::test {
namespace {

// Accepted input is an optional single sign followed by ASCII digits only, with leading zeros
// allowed; the value must be 0 to 4, mapping to welcome, headphones, quality, playKey and done.
// Anything else falls back to welcome, including -1, 5, spaces, a decimal point, hex, digits from
// other scripts or an overflowing number.
TEST(GuideFirstStep, OnlyAPlainDecimalIntegerFromZeroToFourNamesAStep) {
    struct Case {
        std::optional<std::string> value;
        OnboardingStep step;
    };
    using enum OnboardingStep;
    for (const auto& c : std::vector<Case>{
             {std::nullopt, welcome},
             {"3", playKey},
             {"+2", quality},
             {"4", done},
             {"1", headphones},
             {"0", welcome},
             {"-0", welcome},
             {"004", done},
             {"5", welcome},
             {"-1", welcome},
             {"two", welcome},
             {" 2", welcome},
             {"2 ", welcome},
             {"", welcome},
             {"+", welcome},
             {"-", welcome},
             {"+-2", welcome},
             {"++2", welcome},
             {"2.0", welcome},
             {"0x2", welcome},
             {"\u0662", welcome}, // an Arabic-Indic two
             {"99999999999999999999", welcome},
         })
        EXPECT_EQ(initialOnboardingStep(c.value), c.step) << (c.value ? "\"" + *c.value + "\"" : "<unset>");

    // The number itself, to the ends of 64 bits.
    EXPECT_EQ(stepNumber("9223372036854775807"), INT64_MAX);
    // stepNumber keeps the full 64-bit range for both signs and returns nothing one past either
    // end, so an overflow never wraps into a valid step.
    EXPECT_EQ(stepNumber("-9223372036854775808"), INT64_MIN);
    EXPECT_EQ(stepNumber("+9223372036854775807"), INT64_MAX);
    EXPECT_EQ(stepNumber("9223372036854775808"), std::nullopt);
    EXPECT_EQ(stepNumber("-9223372036854775809"), std::nullopt);
}

TEST(GuideFlow, TheGuidesLinkIsMadeAndGreetsTheAgentWhenTheGuideIsFirstShown) {
    SettingsAppRig rig;
    rig.clearCommands();
    // Construction makes no link; the link waits for the first show.
    GuideWindowController guide(rig.facilities(), OnboardingStep::welcome, [] {});
    EXPECT_EQ(guide.view()->link(), nullptr);
    // A screen reader announces the window by its role and title.
    QAccessibleInterface* windowAccess = QAccessible::queryAccessibleInterface(guide.window());
    ASSERT_TRUE(windowAccess);
    EXPECT_EQ(windowAccess->role(), QAccessible::Window);
    EXPECT_EQ(windowAccess->text(QAccessible::Name), "Welcome to Tonwell");
    EXPECT_TRUE(rig.commands().empty());

    guide.window()->show();
    ASSERT_NE(guide.view()->link(), nullptr);
    // The first show greets the agent with onboardingVisible true and then asks it to publish its
    // values.
    EXPECT_EQ(rig.commands(), (std::vector<SettingsAppRig::Command>{{"onboardingVisible", {{"value", true}}},
                                                                    {"publish", {}}}));
    // Hidden and shown again: the same link, no second greeting.
    AgentLink* link = guide.view()->link();
    postGuideVisible(rig.local, false);
    postGuideVisible(rig.local, true);
    EXPECT_EQ(guide.view()->link(), link);
    EXPECT_EQ(rig.commands().size(), 2u);
}

TEST(GuideFlow, NextAndBackStopAtTheEndsAndEachStepGetsANewScreen) {
    using enum OnboardingStep;
    GuideRig g;
    // back on the first step stays where it is.
    EXPECT_EQ(g.view().step(), welcome);
    EXPECT_EQ(g.view().screen()->objectName(), "guideStep.Welcome");
    g.view().back();
    EXPECT_EQ(g.view().step(), welcome);

    // "Get started", as a screen reader presses it.
    ASSERT_TRUE(press(g.window(), "Get started"));
    g.settle();
    EXPECT_EQ(g.view().step(), headphones);
    for (OnboardingStep step : {quality, playKey, done}) {
        QWidget* before = g.view().screen();
        g.view().next();
        g.settle();
        EXPECT_EQ(g.view().step(), step);
        // Each step builds a new screen widget, named guideStep followed by the step's label.
        EXPECT_NE(g.view().screen(), before);
        EXPECT_EQ(g.view().screen()->objectName().toStdString(), "guideStep." + label(step));
    }
    // next on done stays at done.
    g.view().next();
    EXPECT_EQ(g.view().step(), done);

    // The middle steps' "Back": plain, small, read out as a button named "Back", one step back.
    g.view().back();
    g.settle();
    QWidget* backButton = g.view().stepContext()->backButton();
    // The back button is reparented into the current screen and shown, so press, which searches
    // that screen, can reach it.
    backButton->setParent(g.view().screen());
    backButton->show();
    ASSERT_TRUE(press(g.view().screen(), "Back"));
    g.settle();
    EXPECT_EQ(g.view().step(), quality);
    // Going back never finishes the guide.
    EXPECT_EQ(g.finishes, 0);
}

TEST(GuideFlow, TheFirstStepComesFromTheLaunch) {
    GuideRig g(OnboardingStep::done);
    EXPECT_EQ(g.view().screen()->objectName(), "guideStep.Done");
    // The done step offers to undo starting at login.
    EXPECT_TRUE(findButton(g.window(), "Don't start at login"));
}

// The mean colour of the right-hand part of the window, below the welcome screen's buttons.
QColor lowerRight(QWidget* window) {
    // Renders the window offscreen and averages each channel over the 210 by 80 pixel block at x
    // 330 to 539 and y 300 to 379; n counts the pixels, which turns the sums into means.
    QImage image(window->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    window->render(&painter);
    painter.end();
    double r = 0, g = 0, b = 0;
    int n = 0;
    for (int y = 300; y < 380; ++y)
        for (int x = 330; x < 540; ++x, ++n) {
            const QColor c = image.pixelColor(x, y);
            r += c.redF(), g += c.greenF(), b += c.blueF();
        }
    return QColor::fromRgbF(float(r / n), float(g / n), float(b / n));
}

TEST(GuideFlow, StepsCrossFadeInAQuarterSecondOrSwitchAtOnceWhenMotionIsReduced) {
    const QColor coral = VD::loudCoral.resolve(AppearanceName::light);
    {
        // Within a quarter-second fade the green must rise at both 0.125 and 0.2 seconds, and by
        // 0.3 seconds the fade is over.
        ReduceMotion motion(false);
        GuideRig g;
        EXPECT_FALSE(g.view().reduceMotion());
        g.settle(2);
        EXPECT_NEAR(lowerRight(g.window()).greenF(), coral.greenF(), 0.1);
        g.view().next();
        // The old screen leaves the view at once; only its picture fades out over the new one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(g.view().findChildren<QWidget*>("guideStep.Welcome").isEmpty());
        EXPECT_TRUE(g.view().fading());
        // Coral has little green, paper a lot: the green rises as the coral fades.
        std::vector<double> greens{lowerRight(g.window()).greenF()};
        for (double step : {0.125, 0.075}) {
            g.rig.clock.advance(step);
            greens.push_back(lowerRight(g.window()).greenF());
        }
        EXPECT_NEAR(greens[0], coral.greenF(), 0.1);
        EXPECT_LT(greens[0] + 0.1, greens[1]);
        EXPECT_LT(greens[1] + 0.05, greens[2]);
        EXPECT_TRUE(g.view().fading());
        g.rig.clock.advance(0.1);
        EXPECT_FALSE(g.view().fading());
    }
    {
        ReduceMotion motion(true);
        GuideRig g;
        // Read once: turning it off while the guide runs changes nothing.
        Appearance::shared().setReduceMotionSetting(false);
        EXPECT_TRUE(g.view().reduceMotion());
        g.view().next();
        EXPECT_FALSE(g.view().fading());
        // Without a fade the new screen's paper shows at once, well above coral's green.
        EXPECT_GT(lowerRight(g.window()).greenF(), coral.greenF() + 0.3);
    }
}

// A Bluetooth access change recalls the guide whatever its value and on any step, and "allowed"
// also asks for the paired list first. Accessibility being granted recalls the guide and hides the
// tile only on the play-key step, and only after access was asked for. Other keys do nothing.
TEST(GuideFlowHandlers, TheGuideComesBackWhenBluetoothAccessChangesOrAskedForAccessibilityIsGranted) {
    using enum OnboardingStep;
    struct Case {
        const char* name;
        OnboardingStep step;
        bool accessRequested;
        std::string key;
        PlistValue value;
        std::vector<std::string> commands;
        std::vector<std::string> visibility;
        bool tileHidden;
    };
    const std::vector<Case> cases = {
        {"bluetooth denied",
         headphones,
         false,
         "agent.bluetoothAccess",
         PlistValue("denied"),
         {},
         {"true"},
         false},
        {"bluetooth allowed",
         headphones,
         false,
         "agent.bluetoothAccess",
         PlistValue("allowed"),
         {"listPaired"},
         {"true"},
         false},
        {"bluetooth allowed elsewhere",
         done,
         false,
         "agent.bluetoothAccess",
         PlistValue("allowed"),
         {"listPaired"},
         {"true"},
         false},
        {"accessibility after asking",
         playKey,
         true,
         "agent.accessibility",
         PlistValue(true),
         {},
         {"true"},
         true},
        {"accessibility without asking",
         playKey,
         false,
         "agent.accessibility",
         PlistValue(true),
         {},
         {},
         false},
        {"accessibility on another step",
         headphones,
         true,
         "agent.accessibility",
         PlistValue(true),
         {},
         {},
         false},
        {"no change", playKey, true, "agent.mediaKeys", PlistValue("on"), {}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GuideRig g(c.step);
        g.view().stepContext()->accessRequested = c.accessRequested;
        g.view().dragTile().show();
        g.rig.clearCommands();
        // When the guide is recalled, "listPaired" has gone already.
        std::vector<std::size_t> commandsAtRecall;
        // Records how many commands had been sent at the moment of the recall, to show that
        // listPaired went out before it.
        auto token = g.rig.local.observe(guideVisible, [&](const std::string&, const std::string&) {
            commandsAtRecall.push_back(g.rig.commands().size());
        });
        g.agentWrites(c.key, c.value);
        EXPECT_EQ(g.rig.commandWords(), c.commands);
        EXPECT_EQ(g.visibility(), c.visibility);
        if (!c.visibility.empty()) {
            EXPECT_EQ(commandsAtRecall.front(), c.commands.size());
        }
        EXPECT_EQ(g.view().dragTile().shown(), !c.tileHidden);
        // A re-read that finds the same values changes nothing further.
        g.rig.clock.advance(AgentLink::interval + AgentLink::tolerance);
        EXPECT_EQ(g.visibility(), c.visibility);
    }
}

// Values already present when the guide is first shown become the baseline, so they send no
// listPaired and post no recall.
TEST(GuideFlowHandlers, TheValuesFoundAtTheFirstShowingTriggerNothing) {
    SettingsAppRig rig;
    rig.store.set("agent.bluetoothAccess", PlistValue("allowed"));
    rig.store.set("agent.accessibility", PlistValue(true));
    rig.clearCommands();
    GuideWindowController guide(rig.facilities(), OnboardingStep::playKey, [] {});
    guide.window()->show();
    rig.clock.advance(AgentLink::interval + AgentLink::tolerance);
    // (The play-key step's own defaults may send "reload".)
    EXPECT_EQ(std::ranges::count(rig.commandWords(), "listPaired"), 0);
    for (const auto& posted : rig.local.posted())
        EXPECT_NE(posted.name, guideVisible);
}

// The cases expect the tile to stay shown only when moving into the play-key step; leaving that
// step forward or back, or going back from headphones, hides it.
TEST(GuideFlow, LeavingThePlayKeyStepEitherWayHidesTheTile) {
    using enum OnboardingStep;
    struct Case {
        OnboardingStep from;
        bool forward;
        bool shown;
    };
    for (const Case& c : std::vector<Case>{{playKey, true, false},
                                           {playKey, false, false},
                                           {quality, true, true},
                                           {headphones, false, false}}) {
        GuideRig g(c.from);
        g.view().dragTile().show();
        c.forward ? g.view().next() : g.view().back();
        EXPECT_EQ(g.view().dragTile().shown(), c.shown)
            << label(c.from) << (c.forward ? " forward" : " back");
    }
    // Hiding a tile that is not shown is harmless.
    GuideRig g(playKey);
    g.view().back();
    EXPECT_FALSE(g.view().dragTile().shown());
}

TEST(GuideWindow, IsAFixedTitledWindowWithoutMinimiseOrZoom) {
    GuideRig g;
    QWidget* window = g.window();
    // Minimum and maximum both equal the size, so the window cannot be resized.
    EXPECT_EQ(window->size(), QSize(560, 388));
    EXPECT_EQ(window->minimumSize(), QSize(560, 388));
    EXPECT_EQ(window->maximumSize(), QSize(560, 388));
    EXPECT_EQ(g.view().geometry(), QRect(0, 0, 560, 388));
    const Qt::WindowFlags flags = window->windowFlags();
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(window)->text(QAccessible::Name), "Welcome to Tonwell");
    // The welcome screen's two buttons, as a screen reader finds them.
    EXPECT_TRUE(findButton(window, "Get started"));
    EXPECT_TRUE(findButton(window, "Skip setup"));
}

TEST(GuideWindow, DraggingItsBackgroundMovesIt) {
    GuideRig g;
    QWidget* window = g.window();
    const QPoint start = window->pos();
    // Below the welcome screen's buttons: the dot field, which takes no clicks.
    const QPoint grip(480, 330);
    QTest::mousePress(window, Qt::LeftButton, {}, grip);
    QTest::mouseMove(window, grip + QPoint(30, 20));
    QTest::mouseRelease(window, Qt::LeftButton, {}, grip + QPoint(30, 20));
    // The window moves by the full drag distance, and the press does not change the step.
    EXPECT_EQ(window->pos(), start + QPoint(30, 20));
    EXPECT_EQ(g.view().step(), OnboardingStep::welcome);
}

TEST(GuideWindow, GuideVisibleHidesAndRecallsTheWindowUntilTheGuideEnds) {
    GuideRig g;
    QWidget* window = g.window();
    struct Step {
        std::string object;
        bool visible;
    };
    // Only the object "false" hides the window; any other object, even an empty one or "0", shows
    // it.
    for (const Step& s : std::vector<Step>{
             {"false", false}, {"true", true}, {"true", true}, {"false", false}, {"", true}, {"0", true}}) {
        g.rig.local.post(guideVisible, s.object);
        EXPECT_EQ(window->isVisible(), s.visible) << "\"" << s.object << "\"";
    }
    // Escape ends the guide; after that a recall no longer shows the window, and finishes stays at
    // 1.
    QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible());
    postGuideVisible(g.rig.local, true);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(g.finishes, 1);
}

// Counts the Escape presses that reach a widget.
struct EscapeCounter : QObject {
    int escapes = 0;
    // Returns false so the event still reaches its target after being counted.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
            ++escapes;
        return false;
    }
};

// While the guide runs, its key monitor takes Escape before the window's filter sees it, so the
// count stays 0. Once the guide has ended the monitor is gone, and the next Escape reaches the
// window.
TEST(GuideWindow, EscapeOrTheCloseButtonEndsTheGuideOnce) {
    for (bool escapeFirst : {true, false}) {
        GuideRig g;
        QWidget* window = g.window();
        EscapeCounter counter;
        window->installEventFilter(&counter);
        if (escapeFirst)
            QTest::keyClick(g.view().screen(), Qt::Key_Escape);
        else
            window->close();
        EXPECT_EQ(g.finishes, 1);
        EXPECT_FALSE(window->isVisible());
        EXPECT_EQ(counter.escapes, 0);
        // The monitor is gone: a second Escape ends nothing more.
        QTest::keyClick(g.view().screen(), Qt::Key_Escape);
        window->close();
        EXPECT_EQ(g.finishes, 1);
        EXPECT_EQ(counter.escapes, 1);
    }
}

// Return presses the welcome screen's primary button, Get started, which moves to headphones.
TEST(GuideWindow, ReturnStillPressesTheScreensPrimaryButton) {
    GuideRig g;
    QTest::keyClick(g.window(), Qt::Key_Return);
    EXPECT_EQ(g.view().step(), OnboardingStep::headphones);
}

// Destroying the guide removes one observer and the key monitor, so Escape in another window
// reaches its target and a later recall finishes nothing.
TEST(GuideWindow, TeardownRemovesTheKeyMonitorAndTheObserver) {
    GuideRig g;
    const std::size_t observers = g.rig.local.observerCount();
    g.guide.reset();
    EXPECT_EQ(g.rig.local.observerCount(), observers - 1);
    // Escape in another window of the program reaches it.
    QWidget other;
    other.show();
    EscapeCounter counter;
    other.installEventFilter(&counter);
    QTest::keyClick(&other, Qt::Key_Escape);
    EXPECT_EQ(counter.escapes, 1);
    postGuideVisible(g.rig.local, true);
    EXPECT_EQ(g.finishes, 0);
}

} // namespace
} // namespace tw::test
