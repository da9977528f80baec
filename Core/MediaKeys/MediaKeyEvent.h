#pragma once

#include <cstdint>
#include <optional>

namespace tw {

// One media-key press, repeat or release, decoded from a system-defined event.
struct MediaKeyEvent {
    // The system's key codes for the auxiliary control keys.
    enum class Key : std::uint8_t { play = 16, next = 17, previous = 18, fast = 19, rewind = 20 };

    Key key = Key::play;
    bool isDown = false;
    bool isRepeat = false;

    // None unless the event is an auxiliary-control-button event (subtype 8) of one of the five keys, in
    // the pressed (0x0A) or released (0x0B) state.
    static std::optional<MediaKeyEvent> decode(std::int16_t subtype, std::intptr_t data1);

    // +1 for next and fast, -1 for previous and rewind, 0 for play.
    static int direction(Key key);

    bool operator==(const MediaKeyEvent&) const = default;
};

} // namespace tw
