/*
 * Runs the first-run guide. It reads the starting step from text, and the view shows one screen
 * per step, cross-fading the old screen out over the new one. Nothing that talks to the agent
 * exists until the first show event, which makes the link, the step context shared by the middle
 * steps, and the first screen; before that, next, back and go only move step_. Every step move
 * goes through go: it drops any running fade, builds the new screen with makeScreen, hides the old
 * screen, deletes it later and runs stepChanged. Link changes arrive in linkChanged, which
 * compares them with the values seen last and brings the guide to the front.
 */
#include "SettingsApp/OnboardingView.h"

#include "Platform/Dispatch.h"
#include "SettingsApp/DragTileController.h"
#include "SettingsApp/GuideVisible.h"
#include "Verdel/Appearance.h"
#include "Verdel/KitAccessible.h"
#include "Verdel/VDApp.h"
#include "Verdel/VDButtonStyle.h"
#include "Verdel/VDEasing.h"
#include "Verdel/VDLoudScreen.h"

#include <QPainter>
#include <algorithm>
#include <charconv>

namespace tw {

// The shape is checked by hand before parsing, so blanks, a lone sign or other text give none. For
// example, "+7" skips the sign and yields 7. A lone "-" stops at the length check. Twenty nines
// pass the digit loop, but from_chars reports them out of range, so they also give none.
std::optional<std::int64_t> stepNumber(std::string_view text) {
    std::size_t digits = 0;
    if (!text.empty() && (text.front() == '+' || text.front() == '-'))
        digits = 1;
    if (digits == text.size())
        return std::nullopt;
    for (std::size_t i = digits; i < text.size(); ++i)
        if (text[i] < '0' || text[i] > '9')
            return std::nullopt;
    // from_chars takes a "-" but not a "+".
    const char* first = text.data() + (text.front() == '+' ? 1 : 0);
    const char* last = text.data() + text.size();
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(first, last, value);
    if (error != std::errc() || end != last)
        return std::nullopt;
    return value;
}

// Falls back to the welcome step at each stage: when the variable is unset, when it is not a plain
// integer, or when onboardingStep maps the number to no step.
OnboardingStep initialOnboardingStep(const std::optional<std::string>& environmentValue) {
    if (!environmentValue)
        return OnboardingStep::welcome;
    const auto number = stepNumber(*environmentValue);
    if (!number)
        return OnboardingStep::welcome;
    return onboardingStep(*number).value_or(OnboardingStep::welcome);
}

namespace {

// The step change's ease-in-out.
double eased(double t) {
    // Clamping keeps the curve's input within 0 to 1, even when a tick lands after the change has
    // run its time.
    return standardEaseInOut().valueForProgress(std::clamp(t, 0.0, 1.0));
}

} // namespace

// The screen being left, as it last looked, fading out over the new one. Only a picture: it takes no
// clicks and is not read out.
class OnboardingView::Fade : public QWidget {
public:
    // Draws a fixed picture that grab took before the old screen was hidden. The background is
    // translucent so the new screen shows through as the opacity falls from 1.
    Fade(const QPixmap& picture, QWidget* parent) : QWidget(parent), picture_(picture) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_TranslucentBackground);
        hideFromAccessibility(this);
    }
    void setOpacity(double opacity) {
        opacity_ = opacity;
        update();
    }
    double opacity() const { return opacity_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setOpacity(opacity_);
        painter.drawPixmap(QPoint(0, 0), picture_);
    }

private:
    QPixmap picture_;
    double opacity_ = 1;
};

OnboardingView::OnboardingView(SettingsFacilities facilities, OnboardingStep initial,
                               std::function<void()> finish, QWidget* parent)
    : QWidget(parent), facilities_(facilities), finish_(std::move(finish)), step_(initial),
      dragTile_(std::make_unique<DragTileController>(facilities_)),
      reduceMotion_(Appearance::shared().reduceMotion()) {
    setVdApp(this, VDApp::tonwell);
}

// The fade's ticks are cancelled before the children are deleted, so a pending tick cannot reach
// the fade once it is gone.
OnboardingView::~OnboardingView() {
    // The screens (a left one awaiting deletion too) use the link and the step context: they go first.
    if (fadeTicks_)
        fadeTicks_->cancel();
    qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
}

bool OnboardingView::fading() const {
    return fade_ != nullptr;
}

void OnboardingView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Later shows, after a hide, keep the same link, context and screen.
    if (link_)
        return;
    // The link is made when the guide is first on screen, not with the view: making it greets the agent.
    link_ = std::make_unique<AgentLink>(facilities_);
    // Priming the seen values makes linkChanged react only to changes made after the link exists,
    // not to the link's starting state.
    seenAccessibility_ = link_->accessibility();
    seenBluetoothAccess_ = link_->bluetoothAccess();
    connect(link_.get(), &AgentLink::changed, this, &OnboardingView::linkChanged);
    // The context hands the middle steps next, back and a back-button maker bound to this view, so
    // a step can move the guide without knowing the view.
    context_.reset(new GuideStepContext{facilities_, *link_, *dragTile_, accessRequested_, [this] { next(); },
                                        [this] { back(); }, [this] { return backButton(); }});
    // Builds the screen for whatever step_ holds now, including any moves go made before this
    // first show.
    screen_ = makeScreen(step_);
    screen_->setGeometry(screenFrame());
    screen_->show();
}

void OnboardingView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (screen_)
        screen_->setGeometry(screenFrame());
    if (fade_)
        fade_->setGeometry(screenFrame());
}

QRect OnboardingView::screenFrame() const {
    // A fixed 560 x 388 frame centred in the view. A larger view leaves a margin around it; a
    // smaller one crops it equally on both sides.
    QRect frame(0, 0, width, height);
    frame.moveCenter(rect().center());
    return frame;
}

void OnboardingView::next() {
    if (step_ == OnboardingStep::done)
        return;
    // Moves by one in the enum's numeric order, so the steps from welcome to done must be numbered
    // consecutively.
    go(OnboardingStep(int(step_) + 1));
}

void OnboardingView::back() {
    if (step_ == OnboardingStep::welcome)
        return;
    go(OnboardingStep(int(step_) - 1));
}

void OnboardingView::go(OnboardingStep step) {
    // A move to the current step is ignored and builds nothing.
    if (step == step_)
        return;
    step_ = step;
    // Before the first show there is no context, so only the step is recorded, and showEvent later
    // builds its screen.
    if (context_) {
        // Dropping any running fade first keeps at most one picture on top; a quick second change
        // cuts the first fade short.
        endFade();
        QPointer<QWidget> old = screen_;
        // With reduced motion no picture is taken, and the old screen simply disappears.
        if (old && !reduceMotion_) {
            fade_ = new Fade(old->grab(), this);
            fade_->setGeometry(screenFrame());
        }
        screen_ = makeScreen(step);
        screen_->setGeometry(screenFrame());
        screen_->show();
        if (old) {
            // The screen may be the one whose button is being pressed: it goes once that is done.
            old->hide();
            old->deleteLater();
        }
        if (fade_) {
            fade_->show();
            // The fade must be raised because the new screen was created after it and would
            // otherwise sit above it.
            fade_->raise();
            fadeStart_ = facilities_.dispatch.now();
            // Ticks 60 times a second, and the opacity is 1 minus the eased progress. For example,
            // 0.125 s into the 0.25 s change gives t = 0.5. The first tick with t at or past 1
            // removes the fade.
            fadeTicks_ = facilities_.dispatch.every(1.0 / 60, 0, [this] {
                const double t = (facilities_.dispatch.now() - fadeStart_) / stepChangeSeconds;
                if (t >= 1)
                    endFade();
                else
                    fade_->setOpacity(1 - eased(t));
            });
        }
    }
    // Runs even before the first show, so the drag tile follows every step move.
    stepChanged(step);
}

void OnboardingView::endFade() {
    if (fadeTicks_) {
        fadeTicks_->cancel();
        fadeTicks_.reset();
    }
    delete fade_;
    fade_ = nullptr;
}

QWidget* OnboardingView::makeScreen(OnboardingStep step) {
    QWidget* screen = nullptr;
    switch (step) {
    case OnboardingStep::welcome:
        screen = welcome();
        break;
    case OnboardingStep::headphones:
        screen = makeHeadphonesStep(*context_);
        break;
    case OnboardingStep::quality:
        screen = makeQualityStep(*context_);
        break;
    case OnboardingStep::playKey:
        screen = makePlayKeyStep(*context_);
        break;
    case OnboardingStep::done:
        screen = done();
        break;
    }
    // Reparenting makes the view own every screen, so the destructor's deletion of direct children
    // covers them.
    screen->setParent(this);
    screen->setObjectName(QString::fromStdString("guideStep." + label(step)));
    return screen;
}

QWidget* OnboardingView::welcome() {
    return new VDLoudScreen(
        VDApp::tonwell, QStringLiteral("Welcome \u00B7 01 / 05"),
        QStringLiteral("Tonwell keeps your headphones behaving. One click connects them, music stays in full "
                       "quality and \u25B6\uFE0E goes to your player."),
        QStringLiteral("Get started"), true, QStringLiteral("Tonn"), 21,
        VDLoudScreen::Secondary{QStringLiteral("Skip setup"),
                                [this] {
                                    // Skipping hides the drag tile and ends the guide without
                                    // sending setLaunchAtLogin.
                                    dragTile_->hide();
                                    finish_();
                                }},
        [this] { next(); }, facilities_.dispatch);
}

QWidget* OnboardingView::done() {
    return new VDLoudScreen(
        VDApp::tonwell, QStringLiteral("Done \u00B7 05 / 05"),
        QStringLiteral(
            "You're all set. Your headphones live in the menu bar: click to connect, right-click for "
            "options. Tonwell starts at login."),
        QStringLiteral("Done"), true, QStringLiteral("Ready"), 34,
        VDLoudScreen::Secondary{QStringLiteral("Don't start at login"), [this] { finishSetup(false); }},
        [this] { finishSetup(true); }, facilities_.dispatch);
}

QWidget* OnboardingView::backButton() {
    return new VDButton(QStringLiteral("Back"),
                        VDButtonStyle(VDButtonStyle::Variant::plain, VDButtonStyle::Size::sm, false),
                        [this] { back(); });
}

void OnboardingView::finishSetup(bool startAtLogin) {
    // Sends the user's start-at-login choice to the agent before ending the guide. Done sends
    // true; the secondary button sends false.
    sendCommand(facilities_.distributed, "setLaunchAtLogin", {{"value", startAtLogin}});
    finish_();
}

void OnboardingView::linkChanged() {
    // In the order they are attached: Accessibility, Bluetooth access (the step's own follows `go`).
    const bool accessibility = link_->accessibility();
    if (accessibility != seenAccessibility_) {
        seenAccessibility_ = accessibility;
        // Acts only when Accessibility turns on, and only if the user asked for it while on the
        // play-key step. Losing Accessibility just updates the seen value.
        if (accessibility && step_ == OnboardingStep::playKey && accessRequested_) {
            dragTile_->hide();
            postGuideVisible(facilities_.local, true);
        }
    }
    const std::string bluetoothAccess = link_->bluetoothAccess();
    if (bluetoothAccess != seenBluetoothAccess_) {
        seenBluetoothAccess_ = bluetoothAccess;
        // Any change brings the guide to the front; becoming "allowed" also asks the agent for the
        // paired list.
        if (bluetoothAccess == "allowed")
            sendCommand(facilities_.distributed, "listPaired");
        postGuideVisible(facilities_.local, true);
    }
}

void OnboardingView::stepChanged(OnboardingStep step) {
    // Moving to any step other than play-key hides the drag tile; arriving on play-key leaves the
    // tile as it is.
    if (step != OnboardingStep::playKey)
        dragTile_->hide();
}

} // namespace tw
