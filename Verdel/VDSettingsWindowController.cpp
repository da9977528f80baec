#include "Verdel/VDSettingsWindowController.h"

#include "Platform/Dispatch.h"
#include "Verdel/Appearance.h"
#include "Verdel/KitAccessible.h"
#include "Verdel/KitPainter.h"
#include "Verdel/VDColor.h"
#include "Verdel/VDSettingsView.h"
#include "Verdel/VDWindow.h"

#include <QEasingCurve>
#include <QGuiApplication>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <cmath>

namespace tw {

namespace {

// The window's ground is paper. Painted rather than set as the window's palette: a palette of its own
// would be handed down to every widget of each page as it is put in, and a page holds dozens.
class PaperWindow : public QWidget {
public:
    PaperWindow()
        : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                               Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint) {
        followAppearance(this);
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), VD::paper.resolve(this)); }
};

} // namespace

void VDSettingsModel::setSelection(const QString& selection) {
    if (selection == selection_)
        return;
    selection_ = selection;
    emit selectionChanged();
}

QString VDSettingsWindowController::firstSelection(const std::vector<VDSettingsPage>& pages,
                                                   const std::optional<QString>& initial) {
    if (initial)
        for (const VDSettingsPage& page : pages)
            if (page.id == *initial)
                return page.id;
    return pages.empty() ? QString() : pages.front().id;
}

VDSettingsWindowController::VDSettingsWindowController(VDApp app, const QString& version,
                                                       std::vector<VDSettingsPage> pages,
                                                       std::optional<QString> initial, Dispatch& dispatch,
                                                       QObject* parent)
    : QObject(parent), dispatch_(dispatch), model_(firstSelection(pages, initial)) {
    window_ = std::make_unique<PaperWindow>();
    window_->setWindowTitle(app.name() + QStringLiteral(" Settings"));
    describeWindow(window_.get(), QAccessible::Window);
    window_->setFixedSize(width, VDSettingsView::minimumHeight);

    view_ = new VDSettingsView(
        app, version, std::move(pages), [this] { return model_.selection(); },
        [this](const QString& id) { model_.setSelection(id); }, window_.get());
    connect(&model_, &Model::selectionChanged, view_, &VDSettingsView::refresh);
    QPointer<VDSettingsWindowController> self(this);
    view_->onIdealHeight = [self](int height) {
        if (self)
            self->fit(QSizeF(width, height));
    };
    VDWindow::host(view_, window_.get());
    if (QScreen* screen = QGuiApplication::primaryScreen())
        window_->move(screen->availableGeometry().center() - window_->rect().center());
    fit(QSizeF(width, view_->idealHeight()));
}

VDSettingsWindowController::~VDSettingsWindowController() {
    stopSlide();
    if (view_)
        view_->onIdealHeight = nullptr;
}

void VDSettingsWindowController::fit(QSizeF reported) {
    if (!window_)
        return;
    const double h = reported.height();
    if (!(h > 0))
        return;
    const double ceiled = std::ceil(h);
    if (!(ceiled <= QWIDGETSIZE_MAX))
        return;
    const int height = int(ceiled);
    // While a slide runs, the window is on its way to the slide's end.
    const QRect current = animation_ ? target_ : window_->geometry();
    if (std::abs(height - current.height()) <= 0.5)
        return;
    const QRect frame(current.x(), current.y(), width, height);
    const bool animate = sized_ && window_->isVisible() && !Appearance::shared().reduceMotion();
    if (animate) {
        slide(window_->geometry(), frame);
    } else {
        stopSlide();
        setFrame(frame);
    }
    if (!sized_) {
        sized_ = true;
        if (QScreen* screen = window_->screen() ? window_->screen() : QGuiApplication::primaryScreen())
            window_->move(screen->availableGeometry().center() - window_->rect().center());
    }
}

void VDSettingsWindowController::setFrame(const QRect& frame) {
    // A top-level's size limits go to the window system at every change: they change only when they
    // must. While a slide runs they already span its whole way.
    const QSize size = frame.size();
    if (!animation_ && (window_->minimumSize() != size || window_->maximumSize() != size))
        window_->setFixedSize(size);
    // Client coordinates throughout: move() would place the window manager's frame instead.
    window_->setGeometry(frame);
}

void VDSettingsWindowController::slide(const QRect& from, const QRect& to) {
    stopSlide();
    target_ = to;
    // The user still cannot resize the window: the limits hold only the heights the slide passes.
    window_->setMinimumSize(width, std::min(from.height(), to.height()));
    window_->setMaximumSize(width, std::max(from.height(), to.height()));
    const double start = dispatch_.now();
    const QEasingCurve curve(QEasingCurve::InOutQuad);
    QPointer<QWidget> window(window_.get());
    animation_ = dispatch_.every(frameInterval, 0, [this, window, from, to, start, curve] {
        if (!window)
            return;
        const double t = std::min(1.0, (dispatch_.now() - start) / resizeSeconds);
        const double eased = curve.valueForProgress(t);
        if (t >= 1) {
            // Stopping releases this work: what follows uses only copies.
            VDSettingsWindowController* self = this;
            const QRect end = to;
            self->stopSlide();
            self->setFrame(end);
            return;
        }
        setFrame(QRect(to.topLeft(), QSize(width, int(std::lround(from.height() +
                                                                  (to.height() - from.height()) * eased)))));
    });
}

void VDSettingsWindowController::stopSlide() {
    if (animation_) {
        animation_->cancel();
        animation_.reset();
    }
}

} // namespace tw
