#pragma once

#include "SettingsApp/AgentLink.h"
#include "SettingsApp/GuideStepContext.h"
#include "SettingsApp/OnboardingStep.h"

#include <QPixmap>
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tw {

class Cancellable;
class DragTileController;

// A plain decimal integer: an optional single "+" or "-" and one or more ASCII digits, nothing else
// (no blanks). None when the text is anything else or overflows 64 bits.
std::optional<std::int64_t> stepNumber(std::string_view text);
// The guide's first step from "TW_STEP": the step its number names, else the welcome screen.
OnboardingStep initialOnboardingStep(const std::optional<std::string>& environmentValue);

// The welcome guide's root view: the screen of the current step, 560 x 388, cross-faded in 0.25 s when
// the step changes (at once when motion is reduced). It owns the guide's link to the agent (made when the
// view is first shown, which greets the agent) and the Accessibility drag tile, and follows the link:
// the guide comes back to the front when the agent's Bluetooth access changes, or when Accessibility is
// granted after the user asked for it on the play-key step.
class OnboardingView : public QWidget {
    Q_OBJECT
public:
    static constexpr int width = 560;
    static constexpr int height = 388;
    static constexpr double stepChangeSeconds = 0.25;

    OnboardingView(SettingsFacilities facilities, OnboardingStep initial, std::function<void()> finish,
                   QWidget* parent = nullptr);
    ~OnboardingView() override;

    OnboardingStep step() const { return step_; }
    // None until the view is first shown.
    AgentLink* link() const { return link_.get(); }
    DragTileController& dragTile() const { return *dragTile_; }
    bool accessRequested() const { return accessRequested_; }
    // What the middle steps share; none until the view is first shown.
    GuideStepContext* stepContext() const { return context_.get(); }
    // Read once, when the view is made.
    bool reduceMotion() const { return reduceMotion_; }
    // The current step's screen; none until the view is first shown.
    QWidget* screen() const { return screen_; }
    // Whether the previous screen is still fading out.
    bool fading() const;

    // One step forward (nothing on the done screen) or back (nothing on the welcome screen).
    void next();
    void back();

    QSize sizeHint() const override { return {width, height}; }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    class Fade;

    void go(OnboardingStep step);
    QWidget* makeScreen(OnboardingStep step);
    QWidget* welcome();
    QWidget* done();
    QWidget* backButton();
    void finishSetup(bool startAtLogin);
    void linkChanged();
    void stepChanged(OnboardingStep step);
    void endFade();
    QRect screenFrame() const;

    SettingsFacilities facilities_;
    std::function<void()> finish_;
    OnboardingStep step_;
    std::unique_ptr<DragTileController> dragTile_;
    bool accessRequested_ = false;
    const bool reduceMotion_;
    std::unique_ptr<AgentLink> link_;
    std::unique_ptr<GuideStepContext> context_;
    // What the change handlers last saw of the link.
    bool seenAccessibility_ = false;
    std::string seenBluetoothAccess_;

    QPointer<QWidget> screen_;
    // The previous screen's last picture, drawn over the new one while it fades out.
    Fade* fade_ = nullptr;
    std::shared_ptr<Cancellable> fadeTicks_;
    double fadeStart_ = 0;
};

} // namespace tw
