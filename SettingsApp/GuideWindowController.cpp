#include "SettingsApp/GuideWindowController.h"

#include "SettingsApp/GuideVisible.h"
#include "SettingsApp/OnboardingView.h"
#include "Verdel/KitAccessible.h"
#include "Verdel/LocalKeyMonitor.h"
#include "Verdel/VDColor.h"
#include "Verdel/VDWindow.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QWindow>

namespace tw {

// The window itself: paper behind the guide, a drag on its background moves it, closing it tells the
// controller.
class GuideWindowController::Window : public QWidget {
public:
    explicit Window(std::function<void()> onClose)
        : QWidget(nullptr,
                  Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
          onClose_(std::move(onClose)) {}

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), VD::paper.resolve(this)); }

    void closeEvent(QCloseEvent* event) override {
        QWidget::closeEvent(event);
        if (onClose_)
            onClose_();
    }

    // Presses no control took reach the window: they move it.
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton)
            return QWidget::mousePressEvent(event);
        event->accept();
        grip_.reset();
        if (windowHandle() && windowHandle()->startSystemMove())
            return;
        grip_ = event->globalPosition().toPoint() - pos();
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        if (grip_ && (event->buttons() & Qt::LeftButton))
            move(event->globalPosition().toPoint() - *grip_);
        else
            QWidget::mouseMoveEvent(event);
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        grip_.reset();
        QWidget::mouseReleaseEvent(event);
    }

private:
    std::function<void()> onClose_;
    // Where the window was held, while the platform leaves the move to the program.
    std::optional<QPoint> grip_;
};

GuideWindowController::GuideWindowController(SettingsFacilities facilities, OnboardingStep initial,
                                             std::function<void()> finish, QObject* parent)
    : QObject(parent), onFinish_(std::move(finish)) {
    QPointer<GuideWindowController> self(this);
    window_ = std::make_unique<Window>([self] {
        if (self && !self->quitting_)
            self->finish();
    });
    // Qt's quit closes every shown window before the loop ends; the quit event comes first.
    if (auto* application = QCoreApplication::instance())
        application->installEventFilter(this);
    window_->setWindowTitle(QStringLiteral("Welcome to Tonwell"));
    describeWindow(window_.get(), QAccessible::Window);
    window_->setFixedSize(width, height);
    center();

    view_ = new OnboardingView(facilities, initial, [self] {
        if (self)
            self->finish();
    });
    VDWindow::host(view_, window_.get());

    // Escape ends the guide from any of the program's windows and goes no further; the monitor goes when
    // the guide ends. Only Escape is claimed from the shortcuts, so Return still presses a screen's button.
    auto isEscape = [](const QKeyEvent& key) { return key.key() == Qt::Key_Escape; };
    keyMonitor_ = std::make_unique<LocalKeyMonitor>(
        [self, isEscape](const QKeyEvent& key) {
            if (!isEscape(key))
                return false;
            if (self)
                self->finish();
            return true;
        },
        isEscape);
    keyMonitor_->install();

    observer_ = facilities.local.observe(guideVisible, [self](const std::string&, const std::string& object) {
        if (!self || self->finished_)
            return;
        self->setVisible(object != "false");
    });
}

GuideWindowController::~GuideWindowController() {
    keyMonitor_.reset();
    observer_.reset();
    window_.reset();
}

bool GuideWindowController::eventFilter(QObject* watched, QEvent* event) {
    if (watched == QCoreApplication::instance() && event->type() == QEvent::Quit)
        quitting_ = true;
    return QObject::eventFilter(watched, event);
}

QWidget* GuideWindowController::window() const {
    return window_.get();
}

void GuideWindowController::center() {
    QScreen* screen = window_->screen() ? window_->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    QRect frame(QPoint(), window_->size());
    frame.moveCenter(screen->availableGeometry().center());
    window_->move(frame.topLeft());
}

void GuideWindowController::setVisible(bool visible) {
    if (!visible) {
        // Kept where it is, for its return.
        window_->hide();
        return;
    }
    window_->show();
    VDWindow::raise(window_.get());
    window_->activateWindow();
}

void GuideWindowController::finish() {
    if (finished_)
        return;
    finished_ = true;
    // Called from the monitor's own handler: removed, not destroyed.
    if (keyMonitor_)
        keyMonitor_->remove();
    observer_.reset();
    window_->hide();
    if (onFinish_)
        onFinish_();
}

} // namespace tw
