#pragma once

#include "Core/MediaKeys/MediaKeyEvent.h"
#include "Core/MediaKeys/ScriptablePlayer.h"

#include <limits>
#include <optional>
#include <set>
#include <string>

namespace tw {

// Decides for every media-key event whether the agent swallows it and which command goes to which
// player. Pure: the caller passes the time (monotonic seconds) and the current target.
class MediaKeyRouter {
public:
    static constexpr double holdThreshold = 0.35;
    static constexpr double seekInterval = 0.25;
    static constexpr double seekStep = 5.0;

    // A press of a forward or backward key the agent took over, which may turn into seeking.
    struct Held {
        ScriptablePlayer player = ScriptablePlayer::music; // fixed for the whole hold
        int direction = 0;                                 // +1 or -1
        double since = 0;
        bool seeking = false;
        double lastSeek = -std::numeric_limits<double>::infinity();
        bool operator==(const Held&) const = default;
    };

    struct Context {
        // The bundle identifier the media keys go to now, or none.
        std::optional<std::string> target;
    };

    struct Decision {
        bool consume = false;
        std::optional<ScriptablePlayer> player;
        std::optional<PlayerCommand> command; // `player` is set whenever this is
        bool idlePlay = false;
        // A Music seek ended without its release (the release was lost, or a new hold replaced it) and Music
        // winds until it is told to resume: `resume` goes to Music before `command`.
        bool resumeMusic = false;
        bool operator==(const Decision&) const = default;
    };

    Decision handle(const MediaKeyEvent& event, const Context& context, double now);

    // Ends the hold after events may have been lost (the tap was disabled or re-created). The keys stay
    // taken over, so the rest of a press whose start the system never saw does not reach it; a key whose
    // release was lost is let go at its next press. True when Music was seeking and must be told to resume.
    [[nodiscard]] bool reset();

    const std::optional<Held>& held() const { return held_; }
    const std::set<MediaKeyEvent::Key>& swallowedDown() const { return swallowedDown_; }

private:
    Decision press(const MediaKeyEvent& event, const Context& context, double now);
    Decision keyUp(const MediaKeyEvent& event, double now);
    Decision keyRepeat(const MediaKeyEvent& event, double now);

    std::optional<Held> held_;
    std::set<MediaKeyEvent::Key> swallowedDown_;
};

} // namespace tw
