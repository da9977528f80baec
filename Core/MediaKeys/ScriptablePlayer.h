#pragma once

#include "Shared/StringEnum.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace tw {

namespace detail {
enum class ScriptablePlayerCase : std::uint8_t { music, spotify };
} // namespace detail

// The players the agent drives with scripts; the raw value is the player's bundle identifier.
class ScriptablePlayer : public StringEnum<ScriptablePlayer, detail::ScriptablePlayerCase, 2> {
public:
    using StringEnum::StringEnum;
    using enum detail::ScriptablePlayerCase;
    static constexpr std::array<std::string_view, 2> rawValues{"com.apple.Music", "com.spotify.client"};
};

// A transport command for a scriptable player: `PlayerCommand::nextTrack`, `PlayerCommand::seek(-5.0)`.
class PlayerCommand {
public:
    enum class Kind : std::uint8_t {
        playPause,
        nextTrack,
        previousTrack,
        playIfNotPlaying,
        fastForward,
        rewind,
        resume,
        seek
    };

    static const PlayerCommand playPause, nextTrack, previousTrack, playIfNotPlaying, fastForward, rewind,
        resume;
    // Negative seconds seek backwards.
    static constexpr PlayerCommand seek(double by) { return PlayerCommand(Kind::seek, by); }

    constexpr Kind kind() const { return kind_; }
    // The seconds of a seek; 0 for the other commands.
    constexpr double seconds() const { return seconds_; }
    constexpr bool operator==(const PlayerCommand&) const = default;

private:
    constexpr explicit PlayerCommand(Kind kind, double seconds = 0) : kind_(kind), seconds_(seconds) {}
    Kind kind_;
    double seconds_;
};

inline constexpr PlayerCommand PlayerCommand::playPause{Kind::playPause};
inline constexpr PlayerCommand PlayerCommand::nextTrack{Kind::nextTrack};
inline constexpr PlayerCommand PlayerCommand::previousTrack{Kind::previousTrack};
inline constexpr PlayerCommand PlayerCommand::playIfNotPlaying{Kind::playIfNotPlaying};
inline constexpr PlayerCommand PlayerCommand::fastForward{Kind::fastForward};
inline constexpr PlayerCommand PlayerCommand::rewind{Kind::rewind};
inline constexpr PlayerCommand PlayerCommand::resume{Kind::resume};

} // namespace tw
