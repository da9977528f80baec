#include "SettingsApp/SettingsApp.h"
#include "SettingsRig.h"
#include "Verdel/VDSettingsWindowController.h"

#include <QWidget>
#include <gtest/gtest.h>

namespace tw::test {
namespace {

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

    Launched(bool onboarding, const char* tab) {
        rig.clearCommands();
        delegate = std::make_unique<SettingsAppDelegate>(SettingsAppDelegate::Launch{
            .facilities = rig.facilities(),
            .bundle = rig.bundle,
            .onboarding = onboarding,
            .initial = SettingsAppDelegate::initialPage(tab),
            .registerFonts = [this] { events.push_back(delegate->settings() ? "fonts late" : "fonts"); },
            .quit = [this] { events.push_back("quit"); },
        });
        delegate->applicationDidFinishLaunching();
    }
    QString page() { return delegate->settings()->model().selection(); }
};

TEST(SettingsAppLaunch, SettingsModeOpensTheWindowOnTheNamedPage) {
    struct Case {
        const char* tab;
        QString page;
    };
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

TEST(SettingsAppLaunch, GuideModeOpensNothingYetAndLetsTheGuideEndTheProgram) {
    Launched app(true, "keys");
    EXPECT_EQ(app.events, std::vector<std::string>{"fonts"});
    EXPECT_EQ(app.delegate->settings(), nullptr);
    EXPECT_TRUE(app.rig.commands().empty());
    EXPECT_FALSE(app.delegate->applicationShouldTerminateAfterLastWindowClosed());
}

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
