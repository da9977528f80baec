#pragma once

#include "Platform/Notifications.h"
#include "SettingsApp/AgentLink.h"
#include "SettingsApp/OnboardingStep.h"

#include <QObject>
#include <functional>
#include <memory>

class QWidget;

namespace tw {

class LocalKeyMonitor;
class OnboardingView;

// The welcome guide's window: 560 x 388, fixed, closable but neither minimised nor zoomed, movable by its
// background, on the paper colour, holding the guide's root view. The guide ends once, whichever way the
// user ends it: the guide's own end, Escape in any of the program's windows, or closing the window. Until
// then the window hides and comes back as `guideVisible` says. A quit of the program is no end of the
// guide, although Qt closes every window on its way out. Made hidden: the owner shows it.
class GuideWindowController : public QObject {
    Q_OBJECT
public:
    static constexpr int width = 560;
    static constexpr int height = 388;

    GuideWindowController(SettingsFacilities facilities, OnboardingStep initial, std::function<void()> finish,
                          QObject* parent = nullptr);
    // Removes the key monitor and the observer, which would otherwise outlive the controller.
    ~GuideWindowController() override;

    QWidget* window() const;
    OnboardingView* view() const { return view_; }
    bool finished() const { return finished_; }

    // Centres the window on its screen's available area.
    void center();

protected:
    // Notes the application's quit before it closes the windows.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Window;

    void finish();
    void setVisible(bool visible);

    std::unique_ptr<Window> window_;
    OnboardingView* view_ = nullptr;
    std::function<void()> onFinish_;
    bool finished_ = false;
    // From the application's quit on: the window's close is the program's, not the user's.
    bool quitting_ = false;
    std::unique_ptr<LocalKeyMonitor> keyMonitor_;
    ObserverTokenPtr observer_;
};

} // namespace tw
