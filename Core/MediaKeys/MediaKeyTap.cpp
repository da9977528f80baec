/*
 * Keeps a session event tap for system-defined events in line with the media-key settings and the
 * Accessibility permission, and routes decoded media keys to a player. start registers observers
 * for audio processes, settings changes and wake, and each callback first checks a weak lifetime
 * token. sync derives the state from the settings and the trust check, then creates or removes the
 * tap. scheduleHealth keeps a repeating check whose interval follows that state. The tap callback
 * decodes each key, asks the router for a decision against currentTarget, and sends commands
 * through Players.
 */
#include "MediaKeyTap.h"

#include "Core/Audio/AppGrouping.h"
#include "Core/Log.h"
#include "Core/MediaKeys/Players.h"

namespace tw {

MediaKeyTap::MediaKeyTap(EventTaps& taps, const Accessibility& accessibility, const Workspace& workspace,
                         PowerNotifications& power, LocalNotificationCenter& notifications,
                         Settings& settings, AudioProcessMonitor& monitor, Dispatch& dispatch)
    : taps_(taps), accessibility_(accessibility), workspace_(workspace), power_(power),
      notifications_(notifications), settings_(settings), monitor_(monitor), dispatch_(dispatch) {}

// Cancels the repeating check first, then takes the tap off the run loop; unlike stopTap, this
// never resets the router.
MediaKeyTap::~MediaKeyTap() {
    if (health_)
        health_->cancel();
    removeTap();
}

void MediaKeyTap::start() {
    auto weak = token_.weak();
    // The monitor keeps its observers for good; this one checks that the tap is still there.
    processObserver_ = monitor_.observe([this, weak](const std::vector<AudioProcess>& processes) {
        if (LifetimeToken::alive(weak))
            processesChanged(processes);
    });
    settingsObserver_ =
        notifications_.observe(Settings::changed, [this, weak](const std::string&, const std::string&) {
            if (LifetimeToken::alive(weak))
                sync();
        });
    wakeObserver_ = power_.observeDidWake([this, weak] {
        if (LifetimeToken::alive(weak))
            healthCheck();
    });
    sync();
    scheduleHealth();
}

void MediaKeyTap::processesChanged(const std::vector<AudioProcess>& processes) {
    // Only regular apps with running output count; the tracker then drops ignored and meeting
    // apps.
    const auto regular = AppGrouping::regularAppIDs(workspace_);
    std::set<std::string> playing;
    for (const auto& process : processes)
        if (process.runningOutput && regular.contains(process.appID))
            playing.insert(process.appID);
    tracker_.update(playing);
}

std::optional<std::string> MediaKeyTap::currentTarget() const {
    if (auto target = tracker_.target(AppGrouping::regularAppIDs(workspace_)))
        return target;
    // With no tracked target, a running Spotify wins over a running Music because it is tried
    // first.
    for (ScriptablePlayer player :
         {ScriptablePlayer(ScriptablePlayer::spotify), ScriptablePlayer(ScriptablePlayer::music)}) {
        std::string id(player.rawValue());
        if (!workspace_.runningApplications(id).empty())
            return id;
    }
    return std::nullopt;
}

// Example: enabled, not paused and trusted, but tapCreate fails, gives needsAccessibility; the
// one-second health check then retries startTap on every tick.
void MediaKeyTap::sync() {
    const bool enabled = settings_.mediaKeysEnabled();
    const bool paused = settings_.mediaKeysPaused();
    State next = State::off;
    if (enabled && !paused) {
        if (accessibility_.isProcessTrusted()) {
            if (!port_)
                startTap();
            next = port_ ? State::running : State::needsAccessibility;
        } else {
            stopTap();
            // Cleared so that a failure after the permission returns is logged again.
            creationFailureLogged_ = false;
            next = State::needsAccessibility;
        }
    } else {
        stopTap();
        creationFailureLogged_ = false;
    }
    // scheduleHealth runs only on a transition, so an unchanged state keeps its timer.
    if (next == state_)
        return;
    state_ = next;
    if (onChange)
        onChange();
    scheduleHealth();
}

void MediaKeyTap::startTap() {
    auto port =
        taps_.tapCreate(EventTapLocation::session, EventTapPlacement::headInsert, EventTapOptions::defaultTap,
                        eventMaskBit(eventtype::systemDefined), &MediaKeyTap::mediaKeyCallback, this);
    // The tap is kept only when both the port and its source exist; a port without a source is
    // invalidated.
    RunLoopSourceRef source = port ? taps_.createRunLoopSource(port, 0) : nullptr;
    if (!port || !source) {
        if (port)
            port->invalidate();
        if (!creationFailureLogged_)
            Log::info("could not create media key tap");
        creationFailureLogged_ = true;
        return;
    }
    taps_.addToMainRunLoop(source);
    port->enable(true);
    port_ = std::move(port);
    source_ = std::move(source);
    creationFailureLogged_ = false;
    Log::info("media key tap running");
}

void MediaKeyTap::stopTap() {
    // Releases that come while there is no tap are never seen.
    if (port_)
        resetRouter();
    removeTap();
}

void MediaKeyTap::removeTap() {
    if (source_)
        taps_.removeFromMainRunLoop(source_);
    if (port_)
        port_->invalidate();
    source_.reset();
    port_.reset();
}

void MediaKeyTap::scheduleHealth() {
    // Example: running gives 30 s with 7.5 s leeway; needsAccessibility gives 1 s with 0.25 s; off
    // cancels the timer and schedules none.
    double wanted = 0;
    if (state_ == State::needsAccessibility)
        wanted = accessibilityCheckInterval;
    else if (state_ == State::running)
        wanted = runningCheckInterval;
    if (health_ && wanted == healthInterval_)
        return;
    if (health_)
        health_->cancel();
    health_.reset();
    healthInterval_ = 0;
    if (wanted == 0)
        return;
    auto weak = token_.weak();
    health_ = dispatch_.every(wanted, wanted * 0.25, [this, weak] {
        if (LifetimeToken::alive(weak))
            healthCheck();
    });
    healthInterval_ = wanted;
}

void MediaKeyTap::healthCheck() {
    if (port_ && !port_->isEnabled()) {
        Log::info("media key tap was disabled; re-enabling");
        port_->enable(true);
        resetRouter();
    }
    // Off with the setting disabled is left alone; otherwise sync picks up any permission granted
    // or revoked since the last tick.
    if (state_ != State::off || settings_.mediaKeysEnabled())
        sync();
}

void MediaKeyTap::resetRouter() {
    if (router_.reset())
        Players::send(PlayerCommand::resume, ScriptablePlayer::music);
}

Event* MediaKeyTap::mediaKeyCallback(EventTapProxy*, EventType type, Event* event, void* userInfo) {
    // With no tap to route through, the event passes on unchanged.
    if (!userInfo)
        return event;
    return static_cast<MediaKeyTap*>(userInfo)->handle(type, event);
}

Event* MediaKeyTap::handle(EventType type, Event* event) {
    if (type == eventtype::tapDisabledByTimeout || type == eventtype::tapDisabledByUserInput) {
        Log::info("media key tap disabled by the system (" + std::to_string(type) + "); re-enabling");
        if (port_) {
            port_->enable(true);
            // Key-ups that came while the tap was off never reached the router.
            resetRouter();
        }
        return event;
    }
    if (type != eventtype::systemDefined || !event)
        return event;
    auto fields = taps_.systemDefinedEvent(*event);
    if (!fields)
        return event;
    auto key = MediaKeyEvent::decode(fields->subtype, fields->data1);
    if (!key)
        return event;

    // The target is worked out afresh for every key, from the tracker and the running apps.
    auto decision = router_.handle(*key, MediaKeyRouter::Context{currentTarget()}, dispatch_.now());
    if (decision.resumeMusic)
        Players::send(PlayerCommand::resume, ScriptablePlayer::music);
    if (decision.player && decision.command)
        Players::send(*decision.command, *decision.player);
    if (decision.idlePlay) {
        auto weak = token_.weak();
        // Deferred out of the tap callback, and skipped if the tap is gone by then.
        dispatch_.async([this, weak] {
            if (LifetimeToken::alive(weak) && onIdlePlay)
                onIdlePlay();
        });
    }
    // Returning null drops the key, so it goes no further than this tap.
    return decision.consume ? nullptr : event;
}

} // namespace tw
