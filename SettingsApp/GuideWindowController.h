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
// end comes: the guide's own end, Escape in any of the program's windows, or closing the window. Until
// then the window hides and comes back as `guideVisible` says. Made hidden: the owner shows it.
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

private:
    class Window;

    void finish();
    void setVisible(bool visible);

    std::unique_ptr<Window> window_;
    OnboardingView* view_ = nullptr;
    std::function<void()> onFinish_;
    bool finished_ = false;
    std::unique_ptr<LocalKeyMonitor> keyMonitor_;
    ObserverTokenPtr observer_;
};

} // namespace tw
