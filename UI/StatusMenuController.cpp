#include "UI/StatusMenuController.h"

#include "Services/Services.h"
#include "Shared/Settings.h"
#include "UI/AboutWindow.h"
#include "UI/PanelModel.h"
#include "UI/StatusItemButton.h"
#include "UI/StatusPanelView.h"
#include "Verdel/VDStatusPanel.h"

#include <QCoreApplication>
#include <QKeyEvent>

namespace tw {

// The local key monitor: an event filter on the application while the panel is open. Only a key-down
// with exactly Command held is looked at; everything else passes through, so typing works in the panel.
class StatusMenuController::KeyMonitor : public QObject {
public:
    KeyMonitor(std::function<void()> settings, std::function<void()> quit)
        : settings_(std::move(settings)), quit_(std::move(quit)) {
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~KeyMonitor() override {
        if (auto* app = QCoreApplication::instance())
            app->removeEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress)
            return QObject::eventFilter(watched, event);
        const auto* key = static_cast<QKeyEvent*>(event);
        // Meta is Command; Caps Lock has no modifier bit here, the numeric pad does.
        constexpr Qt::KeyboardModifiers held = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier |
                                               Qt::MetaModifier | Qt::KeypadModifier |
                                               Qt::GroupSwitchModifier;
        if ((key->modifiers() & held) != Qt::MetaModifier)
            return false;
        // Run from a copy: opening the settings closes the panel, which ends this monitor.
        std::function<void()> action;
        if (key->key() == Qt::Key_Comma)
            action = settings_;
        else if (key->key() == Qt::Key_Q)
            action = quit_;
        if (!action)
            return false;
        action();
        return true;
    }

private:
    std::function<void()> settings_;
    std::function<void()> quit_;
};

StatusMenuController::StatusMenuController(Services& s)
    : s_(s), item_(s.machine.statusBar.statusItem(StatusItem::Length::square)),
      button_(std::make_unique<StatusItemButton>(item_)), model_(std::make_shared<PanelModel>(s)) {
    item_->setAutosaveName(autosaveName);
    auto image = StatusImage::mark("tonwell", 16, true);
    image.accessibilityDescription = "Tonwell";
    item_->setImage(image);
    item_->setAccessibilityLabel("Tonwell");
    // On the press, unlike the device items: the panel is there before the button is let go.
    item_->setSendActionOn(StatusEventType::leftMouseDown | StatusEventType::rightMouseDown);
    item_->setAction([this, alive = lifetime_.weak()](StatusItem& sender, const std::optional<StatusEvent>&) {
        if (LifetimeToken::alive(alive))
            clicked(sender);
    });

    // The model may outlive the controller: each action holds it weakly.
    auto weakly = [this, alive = lifetime_.weak()](auto action) {
        return [this, alive, action] {
            if (LifetimeToken::alive(alive))
                action();
        };
    };
    model_->close = weakly([this] { closePanel(); });
    model_->openSettings = weakly([this] {
        closePanel();
        if (openSettings)
            openSettings();
    });
    model_->openGuide = weakly([this] {
        closePanel();
        if (openGuide)
            openGuide();
    });
    model_->hideIcon = weakly([this] {
        closePanel();
        s_.machine.settings.setHideMenuIcon(true);
        applyVisibility();
    });
    // The footer's other windows; the panel has closed itself before these run.
    model_->showAbout = weakly([this] { showAbout(); });
    model_->showReport = weakly([this] { s_.report.show(); });
    applyVisibility();
}

StatusMenuController::~StatusMenuController() {
    // The panel goes without closing: its close handler would not run.
    removeKeyMonitor();
    panel_.reset();
    s_.machine.statusBar.removeStatusItem(item_);
}

QObject* StatusMenuController::keyMonitor() const {
    return keyMonitor_.get();
}

void StatusMenuController::applyVisibility() {
    item_->setVisible(!s_.machine.settings.hideMenuIcon());
}

void StatusMenuController::refresh() {
    if (panel_ && panel_->isShown())
        model_->bump();
}

void StatusMenuController::clicked(StatusItem& button) {
    // The panel drops down from this controller's own item, the only one that sends this action.
    (void)button;
    VDStatusPanel& panel = panel_ ? *panel_ : makePanel();
    if (panel.isShown())
        panel.close();
    else
        panel.open(button_.get());
}

VDStatusPanel& StatusMenuController::makePanel() {
    panel_ = std::make_unique<VDStatusPanel>(new StatusPanelView(*model_), s_.machine.dispatch);
    // The panel has no title bar; a screen reader names it by the program it belongs to.
    panel_->window()->setAccessibleName(QStringLiteral("Tonwell"));
    panel_->onOpen = [this, alive = lifetime_.weak()] {
        if (LifetimeToken::alive(alive))
            willOpen();
    };
    panel_->onClose = [this, alive = lifetime_.weak()] {
        if (LifetimeToken::alive(alive))
            removeKeyMonitor();
    };
    return *panel_;
}

void StatusMenuController::willOpen() {
    if (refreshBattery)
        refreshBattery();
    // Asked at each opening rather than at creation, which comes before the updates start.
    if (SoftwareUpdater* updater = s_.updates.updater())
        model_->updater =
            PanelUpdater{[updater] { updater->checkForUpdates(); },
                         [updater] { return updater->automaticallyDownloadsUpdates(); },
                         [&updates = s_.updates](bool on) { updates.setInstallsAutomatically(on); }};
    else
        model_->updater.reset();
    s_.pinner.evaluate();
    model_->bump();
    // A monitor left from an opening that never closed is replaced, not stacked.
    keyMonitor_ = std::make_unique<KeyMonitor>([model = model_.get()] { model->openSettings(); },
                                               [model = model_.get()] { model->quit(); });
}

void StatusMenuController::closePanel() {
    if (panel_)
        panel_->close();
}

void StatusMenuController::showAbout() {
    if (!about_)
        about_ = std::make_unique<AboutWindow>(
            s_.machine.bundle, s_.machine.dispatch,
            [&updates = s_.updates] { return updates.updater() != nullptr; },
            [&updates = s_.updates] {
                if (SoftwareUpdater* updater = updates.updater())
                    updater->checkForUpdates();
            });
    about_->show();
}

void StatusMenuController::removeKeyMonitor() {
    keyMonitor_.reset();
}

} // namespace tw
