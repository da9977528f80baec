#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <functional>
#include <limits>
#include <memory>
#include <optional>

class QScreen;
class QWidget;

namespace tw {

class Dispatch;
class VDSizeReport;

// The menu-bar button a status panel drops down from: where it is on screen and its pressed look.
class VDStatusButton : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The button's rectangle in global screen coordinates (Qt's, y growing downward); none while the
    // button is in no window.
    virtual std::optional<QRect> screenRect() const = 0;
    // The screen of the button's window; none when the window is on no screen.
    virtual QScreen* screen() const = 0;
    virtual void setHighlighted(bool highlighted) = 0;
};

// A button at a rectangle its owner gives.
class VDFixedStatusButton : public VDStatusButton {
    Q_OBJECT
public:
    explicit VDFixedStatusButton(std::optional<QRect> rect = std::nullopt, QObject* parent = nullptr);

    void setScreenRect(std::optional<QRect> rect) { rect_ = rect; }
    std::optional<QRect> screenRect() const override { return rect_; }
    // The screen that holds the rectangle's centre.
    QScreen* screen() const override;
    void setHighlighted(bool highlighted) override { highlighted_ = highlighted; }
    bool highlighted() const { return highlighted_; }

private:
    std::optional<QRect> rect_;
    bool highlighted_ = false;
};

// A frameless floating panel that drops down under a menu-bar button and takes its content's size. It
// closes on Escape, when it loses activation, when the window manager closes it, or when its owner closes
// it (the owner's click on the button while it is shown). Closing only hides it; it lives as long as this
// object.
class VDStatusPanel : public QObject {
    Q_OBJECT
public:
    // Takes `content`; `dispatch` tells the time for the reopening rule.
    VDStatusPanel(QWidget* content, const Dispatch& dispatch, QObject* parent = nullptr);
    ~VDStatusPanel() override;

    // Shows the panel under `button`, unless it closed 0.25 s ago or less.
    void open(VDStatusButton* button);
    // Hides the panel if it is shown.
    void close();

    bool isShown() const { return shown_; }
    // The panel's window.
    QWidget* window() const;
    // The content's size as last reported; zero until the first report.
    QSize size() const { return size_; }

    // Called at each opening before the panel is placed and shown.
    std::function<void()> onOpen;
    // Called after each close of a shown panel.
    std::function<void()> onClose;

private:
    class Panel;

    // The panel's place under a button's rectangle within a screen's visible area (all in Qt's
    // coordinates). The panel is centred under the button, kept 6 points inside the visible area's
    // sides (the right side winning when both cannot hold), its top 6 points below the button; the
    // vertical position is not clamped. An unreported size counts as 300 x 200.
    static QRect placement(const QRect& button, const QRect& visible, QSize reported);

    // Fixes the content at its preferred size and reports that size.
    void fitContent();
    void contentReported(QSize size);
    void position();
    void resignedActive();

    std::unique_ptr<Panel> panel_;
    QWidget* content_;
    VDSizeReport* report_ = nullptr;
    const Dispatch& dispatch_;
    QPointer<VDStatusButton> button_;
    QSize size_{0, 0};
    double closedAt_ = -std::numeric_limits<double>::infinity();
    bool shown_ = false;
};

} // namespace tw
