#pragma once

#include "StringEnum.h"

#include <cstdint>

namespace tw {

namespace detail {
enum class IdlePlayCase : std::uint8_t { ask, spotify, music, nothing };
} // namespace detail

// What the play key does when nothing is playing. Stored under "mediaKeys.idlePlay" as its raw value.
class IdlePlayAction : public StringEnum<IdlePlayAction, detail::IdlePlayCase, 4> {
public:
    using StringEnum::StringEnum;
    using enum detail::IdlePlayCase;
    static constexpr std::array<std::string_view, 4> rawValues{"ask", "spotify", "music", "nothing"};
    static constexpr std::array<std::string_view, 4> titles{"Ask Me", "Open Spotify", "Open Music",
                                                            "Do Nothing"};

    // What a button or an option for the action says.
    constexpr std::string_view title() const { return titles[static_cast<std::size_t>(Case(*this))]; }
};

} // namespace tw
