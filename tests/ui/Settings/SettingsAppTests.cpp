/*
 * Tests the settings program's entry points: the argument that picks guide mode, reading the
 * version from the bundle, launching into the settings window or the guide, and the commands sent
 * at the end. Launched builds a SettingsAppDelegate over a SettingsAppRig and records font
 * registration and quit in an event log before running applicationDidFinishLaunching. The tests
 * compare that log and the rig's commands with the expected order.
 */
#include "GuideRig.h"
#include "SettingsApp/DragTileController.h"
#include "SettingsApp/SettingsApp.h"
#include "Verdel/VDSettingsWindowController.h"

#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

namespace tw::test {
namespace {

// Only an element exactly equal to "--onboarding", at any position, selects the guide; a different
// case, a trailing space, a prefix or an "=1" suffix does not.
TEST(SettingsAppMode, OnlyTheExactWholeArgumentSelectsTheGuide) {
    struct Case {
        QStringList arguments;
        bool onboarding;
    };
    for (const auto& c : std::vector<Case>{
             {{"Tonwell Settings"}, false},
             {{"Tonwell Settings", "--onboarding"}, true},
             {{"--onboarding", "Tonwell Settings"}, true},
             {{"Tonwell Settings", "-x", "--onboarding", "y"}, true},
             {{"Tonwell Settings", "--Onboarding"}, false},
             {{"Tonwell Settings", "--onboarding "}, false},
             {{"Tonwell Settings", "x--onboarding"}, false},
             {{"Tonwell Settings", "--onboarding=1"}, false},
         })
        EXPECT_EQ(TonwellSettingsApp::onboarding(c.arguments), c.onboarding)
            << c.arguments.join(" ").toStdString();
}

// An empty string comes back both when the key is missing and when it holds a non-string such as
// the integer 2.
TEST(SettingsAppVersion, TheShortVersionStringWhenItIsAString) {
    sim::SimBundle bundle;
    EXPECT_EQ(SettingsAppDelegate::version(bundle), "");
    bundle.setInfoValue("CFBundleShortVersionString", PlistValue(std::int64_t(2)));
    EXPECT_EQ(SettingsAppDelegate::version(bundle), "");
    bundle.setInfoValue("CFBundleShortVersionString", PlistValue("1.4.2"));
    EXPECT_EQ(SettingsAppDelegate::version(bundle), "1.4.2");
}

// A delegate over the rig's Mac; the rig's own link is left out of the commands it counts.
struct Launched {
    SettingsAppRig rig;
    std::vector<std::string> events;
    std::unique_ptr<SettingsAppDelegate> delegate;

    // Runs inside the quit callback, so a test can record the state at the moment of quitting
    // rather than afterwards.
    std::function<void()> onQuit;

    // The rig's greeting is cleared before the delegate exists, so only the delegate's own
    // commands are counted. registerFonts logs "fonts late" if the settings window already exists,
    // which shows whether fonts were registered before the window was built.
    Launched(bool onboarding, const char* tab, const char* step = nullptr) {
        rig.clearCommands();
        delegate = std::make_unique<SettingsAppDelegate>(SettingsAppDelegate::Launch{
            .facilities = rig.facilities(),
            .bundle = rig.bundle,
            .onboarding = onboarding,
            .initial = SettingsAppDelegate::initialPage(tab),
            .step = SettingsAppDelegate::initialStep(step),
            .registerFonts = [this] { events.push_back(delegate->settings() ? "fonts late" : "fonts"); },
            .quit =
                [this] {
                    events.push_back("quit");
                    if (onQuit)
                        onQuit();
                },
        });
        delegate->applicationDidFinishLaunching();
    }
    // Only valid in settings mode; in guide mode settings() is null.
    QString page() { return delegate->settings()->model().selection(); }
};

TEST(SettingsAppLaunch, SettingsModeOpensTheWindowOnTheNamedPage) {
    struct Case {
        const char* tab;
        QString page;
    };
    // Page names must match exactly: "Keys", "nothing" and " audio" all fall back to general, as
    // does an unset tab.
    for (const auto& c : std::vector<Case>{{nullptr, "general"},
                                           {"keys", "keys"},
                                           {"Keys", "general"},
                                           {"nothing", "general"},
                                           {" audio", "general"}}) {
        Launched app(false, c.tab);
        EXPECT_EQ(app.events, std::vector<std::string>{"fonts"});
        ASSERT_NE(app.delegate->settings(), nullptr);
        EXPECT_TRUE(app.delegate->settings()->window()->isVisible());
        EXPECT_EQ(app.page(), c.page) << (c.tab ? c.tab : "<unset>");
        EXPECT_TRUE(app.delegate->applicationShouldTerminateAfterLastWindowClosed());
        // One link, one greeting.
        EXPECT_EQ(app.rig.commandWords(), (std::vector<std::string>{"onboardingVisible", "publish"}));
    }
}

TEST(SettingsAppLaunch, GuideModeShowsTheGuideAtTheStepItIsGivenAndNoSettingsWindow) {
    // In guide mode the tab is ignored and no settings window is made; without a step the guide
    // opens at welcome, and the step "3" opens it at playKey.
    Launched app(true, "keys");
    EXPECT_EQ(app.events, std::vector<std::string>{"fonts"});
    EXPECT_EQ(app.delegate->settings(), nullptr);
    ASSERT_NE(app.delegate->guide(), nullptr);
    EXPECT_TRUE(app.delegate->guide()->window()->isVisible());
    EXPECT_EQ(app.delegate->guide()->view()->step(), OnboardingStep::welcome);
    // Only the guide's own link greets the agent.
    EXPECT_EQ(app.rig.commandWords(), (std::vector<std::string>{"onboardingVisible", "publish"}));
    EXPECT_FALSE(app.delegate->applicationShouldTerminateAfterLastWindowClosed());

    Launched atStep(true, nullptr, "3");
    EXPECT_EQ(atStep.delegate->guide()->view()->step(), OnboardingStep::playKey);
}

TEST(SettingsAppGuideEnd, EveryWayOutMarksTheGuideDoneTellsTheAgentAndQuitsOnce) {
    using Command = SettingsAppRig::Command;
    struct Case {
        const char* name;
        const char* step;
        std::function<void(QWidget* window)> act;
        std::vector<Command> first;
    };
    // Makes an act that presses the named button and fails the case when press returns false.
    auto pressing = [](const char* button) {
        return [button](QWidget* window) { ASSERT_TRUE(press(window, button)) << button; };
    };
    const std::vector<Case> cases = {
        {"Done", "4", pressing("Done"), {{"setLaunchAtLogin", {{"value", true}}}}},
        {"Don't start at login",
         "4",
         pressing("Don't start at login"),
         {{"setLaunchAtLogin", {{"value", false}}}}},
        {"Skip setup", nullptr, pressing("Skip setup"), {}},
        {"Escape", "2", [](QWidget* window) { QTest::keyClick(window, Qt::Key_Escape); }, {}},
        {"close", "1", [](QWidget* window) { window->close(); }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Launched app(true, nullptr, c.step);
        GuideWindowController* guide = app.delegate->guide();
        // The drag tile is shown first so the Skip setup case can check that ending the guide
        // hides it.
        guide->view()->dragTile().show();
        app.rig.clearCommands();
        std::vector<Command> atQuit;
        bool doneAtQuit = false;
        // Recording the commands and onboardingDone at quit shows that reload and the done mark
        // both come before quitting; applicationWillTerminate then adds onboardingVisible false.
        app.onQuit = [&] {
            atQuit = app.rig.commands();
            doneAtQuit = app.rig.settings.onboardingDone();
        };
        c.act(guide->window());
        // main.cpp's end of the program.
        app.delegate->applicationWillTerminate();

        std::vector<Command> expected = c.first;
        expected.push_back({"reload", {}});
        EXPECT_EQ(atQuit, expected);
        EXPECT_TRUE(doneAtQuit);
        expected.push_back({"onboardingVisible", {{"value", false}}});
        EXPECT_EQ(app.rig.commands(), expected);
        EXPECT_EQ(app.events, (std::vector<std::string>{"fonts", "quit"}));
        EXPECT_FALSE(guide->window()->isVisible());
        if (std::string(c.name) == "Skip setup") {
            EXPECT_FALSE(guide->view()->dragTile().shown());
        }

        // Nothing ends it twice.
        QTest::keyClick(guide->window(), Qt::Key_Escape);
        guide->window()->close();
        EXPECT_EQ(app.events, (std::vector<std::string>{"fonts", "quit"}));
        EXPECT_EQ(app.rig.commands().size(), expected.size());
    }
}

// Calling applicationWillTerminate twice sends onboardingVisible false only once, in both modes.
TEST(SettingsAppEnd, TellsTheAgentOnceInEitherMode) {
    for (bool onboarding : {false, true}) {
        Launched app(onboarding, nullptr);
        app.rig.clearCommands();
        app.delegate->applicationWillTerminate();
        app.delegate->applicationWillTerminate();
        EXPECT_EQ(app.rig.commands(),
                  (std::vector<SettingsAppRig::Command>{{"onboardingVisible", {{"value", false}}}}));
    }
}

} // namespace
} // namespace tw::test
