/*
 * Shows the kit's about screen in a window built on the first show and reused after that. The
 * version and web page come from the bundle's information values. The update check is offered only
 * when the updater function answers true at build time; it is not asked again later.
 */
#include "UI/AboutWindow.h"

#include "Platform/Bundle.h"
#include "Verdel/KitAccessible.h"
#include "Verdel/VDAboutScreen.h"
#include "Verdel/VDWindow.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QUrl>

namespace tw {

namespace {
QString infoText(const Bundle& bundle, const char* key) {
    // A missing key or a value that is not text gives an empty string.
    auto value = bundle.infoValue(key);
    auto text = value ? value->asString() : nullptr;
    return text ? QString::fromStdString(*text) : QString();
}
} // namespace

AboutWindow::AboutWindow(const Bundle& bundle, const Dispatch& dispatch, std::function<bool()> updater,
                         std::function<void()> checkForUpdates)
    : bundle_(bundle), dispatch_(dispatch), updater_(std::move(updater)),
      checkForUpdates_(std::move(checkForUpdates)) {}

AboutWindow::~AboutWindow() = default;

QString AboutWindow::versionText(const Bundle& bundle) {
    return infoText(bundle, "CFBundleShortVersionString") + " (" + infoText(bundle, "CFBundleVersion") + ")";
}

void AboutWindow::build() {
    window_ = std::make_unique<QWidget>(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                                     Qt::WindowCloseButtonHint);
    window_->setObjectName(QStringLiteral("aboutWindow"));
    window_->setWindowTitle(QStringLiteral("About Tonwell"));
    describeWindow(window_.get(), QAccessible::Window);
    window_->setFixedSize(VDAboutScreen::frameSize);

    std::function<void()> check;
    // With no updater, or one that answers false, check is passed to the screen empty.
    if (updater_ && updater_())
        check = [action = checkForUpdates_] {
            if (action)
                action();
        };
    std::optional<QUrl> website;
    // The website is kept only when the value parses to a valid, non-empty URL.
    if (auto url = QUrl(infoText(bundle_, websiteKey)); url.isValid() && !url.isEmpty())
        website = url;
    VDWindow::host(new VDAboutScreen(VDApp::tonwell, versionText(bundle_), QString::fromUtf8(blurb),
                                     std::move(check), website, dispatch_),
                   window_.get());

    // The window is centred on the primary screen's available area; with no screen it keeps its
    // default place.
    if (auto* screen = QGuiApplication::primaryScreen()) {
        auto area = screen->availableGeometry();
        window_->move(area.center() - QPoint(window_->width() / 2, window_->height() / 2));
    }
}

void AboutWindow::show() {
    if (!window_)
        build();
    window_->show();
    // The window is raised and activated at every show, whether it was just built or not.
    VDWindow::raise(window_.get());
    window_->activateWindow();
}

} // namespace tw
