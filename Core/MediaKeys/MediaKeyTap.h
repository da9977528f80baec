#pragma once

#include "Core/Audio/AudioProcessMonitor.h"
#include "Core/MediaKeys/MediaKeyRouter.h"
#include "Core/MediaKeys/PlayerTracker.h"
#include "Platform/Accessibility.h"
#include "Platform/Dispatch.h"
#include "Platform/EventTap.h"
#include "Platform/Notifications.h"
#include "Platform/Power.h"
#include "Platform/Workspace.h"
#include "Shared/Settings.h"
#include "Shared/StringEnum.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace tw {

namespace detail {
enum class MediaKeyTapCase : std::uint8_t { off, needsAccessibility, running };
} // namespace detail

// Whether the media keys are handled. The raw value is the word published under "agent.mediaKeys".
class MediaKeyTapState : public StringEnum<MediaKeyTapState, detail::MediaKeyTapCase, 3> {
public:
    using StringEnum::StringEnum;
    using enum detail::MediaKeyTapCase;
    static constexpr std::array<std::string_view, 3> rawValues{"off", "needsAccessibility", "running"};
};

// Catches the media keys with an event tap and sends them to the player that played last; follows the
// media-key settings and the Accessibility permission, and repairs the tap when the system disables it.
class MediaKeyTap {
public:
    using State = MediaKeyTapState;

    static constexpr double accessibilityCheckInterval = 1.0;
    static constexpr double runningCheckInterval = 30.0;

    // Everything must outlive the tap, and the tap must be stopped (the settings turned off) before it goes.
    MediaKeyTap(EventTaps& taps, const Accessibility& accessibility, const Workspace& workspace,
                PowerNotifications& power, LocalNotificationCenter& notifications, Settings& settings,
                AudioProcessMonitor& monitor, Dispatch& dispatch);
    ~MediaKeyTap();
    MediaKeyTap(const MediaKeyTap&) = delete;
    MediaKeyTap& operator=(const MediaKeyTap&) = delete;

    // Called after `state` changed.
    std::function<void()> onChange;
    // Called on the main queue when play is pressed and nothing is a target.
    std::function<void()> onIdlePlay;

    // Once, after the callbacks are wired.
    void start();

    State state() const { return state_; }
    // The bundle identifier the media keys go to now, or none.
    std::optional<std::string> currentTarget() const;

    const PlayerTracker& tracker() const { return tracker_; }
    const MediaKeyRouter& router() const { return router_; }

    // The event tap's callback; `userInfo` is the tap.
    static Event* mediaKeyCallback(EventTapProxy* proxy, EventType type, Event* event, void* userInfo);

private:
    void sync();
    void scheduleHealth();
    void startTap();
    void stopTap();
    void removeTap();
    void resetRouter();
    void processesChanged(const std::vector<AudioProcess>& processes);
    void healthCheck();
    Event* handle(EventType type, Event* event);

    EventTaps& taps_;
    const Accessibility& accessibility_;
    const Workspace& workspace_;
    PowerNotifications& power_;
    LocalNotificationCenter& notifications_;
    Settings& settings_;
    AudioProcessMonitor& monitor_;
    Dispatch& dispatch_;

    State state_ = State::off;
    EventTapPortRef port_;
    RunLoopSourceRef source_;
    MediaKeyRouter router_;
    PlayerTracker tracker_;
    CancellableRef health_;
    double healthInterval_ = 0;
    std::optional<AudioProcessMonitor::ObserverKey> processObserver_;
    // Set once a failed creation was logged, until a creation succeeds or none is tried: a failure that
    // lasts is logged once, not at every retry.
    bool creationFailureLogged_ = false;
    ObserverTokenPtr settingsObserver_;
    ObserverTokenPtr wakeObserver_;
    LifetimeToken token_;
};

} // namespace tw
