/*
 * Turns a system-defined event's subtype and data word into a media-key event, and maps each key
 * to a skip or seek direction.
 */
#include "MediaKeyEvent.h"

namespace tw {

std::optional<MediaKeyEvent> MediaKeyEvent::decode(std::int16_t subtype, std::intptr_t data1) {
    constexpr std::int16_t auxControlButtons = 8;
    if (subtype != auxControlButtons)
        return std::nullopt;
    // The key code is bits 16 to 31: data1 0x00110A01 gives code 17 (next), state 0x0A so down,
    // and low bit set so a repeat.
    const auto code = static_cast<std::uint16_t>((static_cast<std::uintptr_t>(data1) >> 16) & 0xFFFF);
    if (code < 16 || code > 20)
        return std::nullopt;
    // Only the states 0x0A (down) and 0x0B (up).
    if ((data1 & 0xFE00) != 0x0A00)
        return std::nullopt;
    MediaKeyEvent event;
    event.key = static_cast<Key>(code);
    event.isDown = (data1 & 0x0B00) == 0x0A00;
    event.isRepeat = (data1 & 0x1) != 0;
    return event;
}

int MediaKeyEvent::direction(Key key) {
    switch (key) {
    case Key::next:
    case Key::fast:
        return +1;
    case Key::previous:
    case Key::rewind:
        return -1;
    case Key::play:
        return 0;
    }
    return 0;
}

} // namespace tw
