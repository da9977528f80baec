#pragma once

#include <QPoint>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <cstdint>
#include <memory>

namespace tw::programs {

// A screen and an accessibility bus for the programs of one test, so that they show real windows and a
// test can use them as a user with a screen reader does: a private Xvfb display, and the desktop's own
// accessibility bus launcher, activated on the test's private session bus with that display and a runtime
// folder of the test's own (so that tests running side by side never share a bus).
class Desktop {
public:
    explicit Desktop(const QString& runtimeFolder);
    ~Desktop();
    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;

    // False, with the reason, when the display or the accessibility bus did not come up.
    bool ready() const { return error_.isEmpty(); }
    const QString& error() const { return error_; }
    const QString& display() const { return display_; }
    const QString& accessibilityBus() const { return bus_; }

    // What a program started on this desktop adds to its environment: the display, the X11 platform
    // and Qt's accessibility bridge switched on.
    void addTo(QProcessEnvironment& environment) const;

    // A click of the pointer's first button at this point of the screen, through the X server's test
    // extension, for controls that take no accessibility action; false when the tool failed.
    bool click(QPoint point) const;

private:
    std::unique_ptr<QProcess> xvfb_;
    QString display_;
    QString bus_;
    QString error_;
    // The accessibility bus launcher this desktop had the session bus start; ended with the desktop.
    unsigned launcher_ = 0;
};

// What a window manager sends when the user clicks a window's close button, to the X window on the display.
void askToClose(const QString& display, std::uint32_t window);

} // namespace tw::programs
