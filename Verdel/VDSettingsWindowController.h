#pragma once

#include "Verdel/VDApp.h"
#include "Verdel/VDSettingsPage.h"

#include <QObject>
#include <QRect>
#include <QSizeF>
#include <memory>
#include <optional>
#include <vector>

class QWidget;

namespace tw {

class Dispatch;
class Cancellable;
class VDSettingsView;

// The page a settings window shows; the sidebar writes it.
class VDSettingsModel : public QObject {
    Q_OBJECT
public:
    explicit VDSettingsModel(QString selection, QObject* parent = nullptr)
        : QObject(parent), selection_(std::move(selection)) {}
    QString selection() const { return selection_; }
    void setSelection(const QString& selection);
signals:
    void selectionChanged();

private:
    QString selection_;
};

// Builds and keeps the settings window: 620 points wide, titled "<App> Settings", closable and
// minimisable but neither resizable nor zoomable, hosting a VDSettingsView. The window's height follows
// the height the view reports: the first change is applied at once and centres the window, later ones
// keep the top edge and slide (on `dispatch`) while the window is shown, unless motion is reduced. The
// window is not shown here: the owner shows it.
class VDSettingsWindowController : public QObject {
    Q_OBJECT
public:
    using Model = VDSettingsModel;

    static constexpr int width = 620;
    // The slide of a height change.
    static constexpr double resizeSeconds = 0.2;
    static constexpr double frameInterval = 1.0 / 60;

    // `pages` should hold at least one page; `initial` names the page shown first (exactly, case and
    // all), else the first page is.
    VDSettingsWindowController(VDApp app, const QString& version, std::vector<VDSettingsPage> pages,
                               std::optional<QString> initial, Dispatch& dispatch, QObject* parent = nullptr);
    ~VDSettingsWindowController() override;

    // The id `initial` selects among `pages`: the first page with exactly that id, else the first page's.
    static QString firstSelection(const std::vector<VDSettingsPage>& pages,
                                  const std::optional<QString>& initial);

    QWidget* window() const { return window_.get(); }
    VDSettingsView* view() const { return view_; }
    Model& model() { return model_; }
    // A frame change has been applied.
    bool sized() const { return sized_; }
    // A height slide is under way.
    bool animating() const { return animation_ != nullptr; }

    // Fits the window to a reported size: its height rounded up to whole points (the width is never used).
    // Reports of no positive height, and changes of half a point or less, are ignored.
    void fit(QSizeF reported);

private:
    void setFrame(const QRect& frame);
    void slide(const QRect& from, const QRect& to);
    void stopSlide();

    Dispatch& dispatch_;
    Model model_;
    std::unique_ptr<QWidget> window_;
    VDSettingsView* view_ = nullptr;
    bool sized_ = false;
    std::shared_ptr<Cancellable> animation_;
    QRect target_;
};

} // namespace tw
