/*
 * Starts the settings program in one of two modes. In guide mode, the guide's window controller
 * makes its own agent link and quits the program when the guide ends. In settings mode, the
 * settings window's pages are built around a link owned here. The delegate keeps its controller
 * and link for the life of the process and tears them down in an order the panes need. It sends
 * onboardingVisible false once, at termination.
 */
#include "SettingsApp.h"

#include "Platform/Bundle.h"
#include "SettingsApp/GuideWindowController.h"
#include "SettingsApp/OnboardingView.h"
#include "SettingsPages.h"
#include "Shared/Settings.h"
#include "Verdel/VDSettingsWindowController.h"

#include <QAction>
#include <QCoreApplication>
#include <QKeySequence>
#include <QWidget>

namespace tw {

namespace TonwellSettingsApp {

bool onboarding(const QStringList& arguments) {
    return arguments.contains(QStringLiteral("--onboarding"), Qt::CaseSensitive);
}

bool onboarding() {
    // The static stores the first answer, so later changes to the arguments are never seen.
    static const bool value = onboarding(QCoreApplication::arguments());
    return value;
}

} // namespace TonwellSettingsApp

SettingsAppDelegate::SettingsAppDelegate(Launch launch, QObject* parent)
    : QObject(parent), launch_(std::move(launch)) {}

SettingsAppDelegate::~SettingsAppDelegate() {
    // The window's panes use the link.
    settings_.reset();
    // Resetting settings_ before this line ensures no pane outlives the link it reads.
    link_.reset();
    guide_.reset();
}

QString SettingsAppDelegate::version(const Bundle& bundle) {
    auto value = bundle.infoValue("CFBundleShortVersionString");
    // A missing key and a non-string value both give an empty version.
    const std::string* text = value ? value->asString() : nullptr;
    return text ? QString::fromStdString(*text) : QString();
}

std::optional<QString> SettingsAppDelegate::initialPage(const char* environmentValue) {
    if (!environmentValue)
        return std::nullopt;
    return QString::fromUtf8(environmentValue);
}

std::optional<std::string> SettingsAppDelegate::initialStep(const char* environmentValue) {
    if (!environmentValue)
        return std::nullopt;
    return std::string(environmentValue);
}

void SettingsAppDelegate::applicationDidFinishLaunching() {
    // Fonts are registered before either window is built, so every label made afterwards can use
    // them.
    if (launch_.registerFonts)
        launch_.registerFonts();
    if (launch_.onboarding) {
        // The guide makes its own link; no version, no pages, no "TW_TAB".
        guide_ = std::make_unique<GuideWindowController>(
            launch_.facilities, initialOnboardingStep(launch_.step), [this] { finishGuide(); });
        QWidget* window = guide_->window();
        addQuitAction(window);
        guide_->center();
        window->show();
        window->activateWindow();
        return;
    }

    QString shownVersion = version(launch_.bundle);
    link_ = std::make_unique<AgentLink>(launch_.facilities);
    auto pages = SettingsPages::make(*link_);
    settings_ = std::make_unique<VDSettingsWindowController>(VDApp::tonwell, shownVersion, std::move(pages),
                                                             launch_.initial, launch_.facilities.dispatch);
    QWidget* window = settings_->window();
    addQuitAction(window);
    window->show();
    window->activateWindow();
}

void SettingsAppDelegate::addQuitAction(QWidget* window) {
    auto* quit = new QAction(window);
    quit->setShortcut(QKeySequence::Quit);
    // With WindowShortcut the Quit key works only while this window is active. Without a quit
    // callback the action does nothing.
    quit->setShortcutContext(Qt::WindowShortcut);
    connect(quit, &QAction::triggered, this, [this] {
        if (launch_.quit)
            launch_.quit();
    });
    window->addAction(quit);
}

void SettingsAppDelegate::finishGuide() {
    // Stores the flag and sends "reload".
    launch_.facilities.settings.setOnboardingDone(true);
    if (launch_.quit)
        launch_.quit();
}

void SettingsAppDelegate::applicationWillTerminate() {
    // Guarded because the program can end in more than one way, and the agent should hear
    // onboardingVisible false only once.
    if (terminated_)
        return;
    terminated_ = true;
    sendCommand(launch_.facilities.distributed, "onboardingVisible", {{"value", false}});
}

} // namespace tw
