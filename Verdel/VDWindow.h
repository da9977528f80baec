#pragma once

#include <QObject>
#include <QSize>
#include <Qt>
#include <functional>

class QWidget;

namespace tw {

// Tells a window how large a hosted view wants to be: watches the view's size and calls `onSize` with
// each new value (only when it changed). Lives as a child of the view.
class VDSizeReport : public QObject {
    Q_OBJECT
public:
    VDSizeReport(QWidget* view, std::function<void(QSize)> onSize);

    // Reports the view's size now if it differs from the last report. Resizes of a hidden widget reach
    // no event filter until it is shown, so a host that resizes one calls this itself.
    void check();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* view_;
    std::function<void(QSize)> onSize_;
    QSize last_{0, 0};
};

// Makes `view` report its size to `onSize`; the report belongs to the view.
VDSizeReport* vdReportSize(QWidget* view, std::function<void(QSize)> onSize);

namespace VDWindow {

// Makes `view` the content of `window`: it fills the window's content area and follows its size, and
// imposes no minimum, maximum or preferred size on the window (the window's size is the caller's
// business). A view hosted before is replaced and deleted.
void host(QWidget* view, QWidget* window);

// Whether the platform stacks windows. The offscreen and minimal platforms do not, and warn on every
// raise, including the one Qt makes when it shows a tool window.
bool stacksWindows();
// The type of a floating window that stays out of the task bar: a tool window, or a plain window where
// the platform does not stack windows.
Qt::WindowFlags toolWindowType();
// Brings a shown window to the front where the platform stacks windows.
void raise(QWidget* window);
// Sets the whole window's opacity where the platform draws it; elsewhere (offscreen, minimal) Qt would only
// warn, so nothing is done there.
void setOpacity(QWidget* window, qreal opacity);

} // namespace VDWindow

} // namespace tw
