#pragma once

#include "SettingsApp/AgentLink.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tw {

class Bundle;
class GuideWindowController;
class VDSettingsWindowController;

namespace TonwellSettingsApp {

// True when an argument, the program path included, is exactly "--onboarding".
bool onboarding(const QStringList& arguments);
// The process's mode, decided from its arguments on first use and never again.
bool onboarding();

} // namespace TonwellSettingsApp

// The settings program's delegate: opens the window of its mode, keeps its controller for the life of
// the process, and tells the agent when the program ends.
class SettingsAppDelegate : public QObject {
    Q_OBJECT
public:
    struct Launch {
        SettingsFacilities facilities;
        const Bundle& bundle;
        bool onboarding = false;
        // "TW_TAB", passed on unchanged.
        std::optional<QString> initial;
        // "TW_STEP", as found.
        std::optional<std::string> step;
        // Registers the kit's fonts; done before anything is built.
        std::function<void()> registerFonts;
        // The program's Quit command.
        std::function<void()> quit;
    };

    explicit SettingsAppDelegate(Launch launch, QObject* parent = nullptr);
    ~SettingsAppDelegate() override;

    // The version the window's footer shows: the bundle's "CFBundleShortVersionString" when it is a
    // string, else empty.
    static QString version(const Bundle& bundle);
    // The page "TW_TAB" names, as given; none when unset.
    static std::optional<QString> initialPage(const char* environmentValue);
    // The value of "TW_STEP"; none when unset.
    static std::optional<std::string> initialStep(const char* environmentValue);

    void applicationDidFinishLaunching();
    // True in settings mode: closing its window ends the program.
    bool applicationShouldTerminateAfterLastWindowClosed() const { return !launch_.onboarding; }
    // Tells the agent the window is gone. Only the first call sends, whatever ended the program.
    void applicationWillTerminate();

    VDSettingsWindowController* settings() const { return settings_.get(); }
    GuideWindowController* guide() const { return guide_.get(); }

private:
    // Every end of the guide: the guide is recorded as done, the agent re-reads, the program quits.
    void finishGuide();
    // The program's Quit command, in the window's shortcuts.
    void addQuitAction(QWidget* window);

    Launch launch_;
    std::unique_ptr<GuideWindowController> guide_;
    std::unique_ptr<AgentLink> link_;
    std::unique_ptr<VDSettingsWindowController> settings_;
    bool terminated_ = false;
};

} // namespace tw
