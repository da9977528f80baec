#pragma once

#include "StringEnum.h"

#include <cstdint>

namespace tw {

namespace detail {
// `auto_` is stored as "auto" (the word is taken in C++).
enum class CallModeCase : std::uint8_t { auto_, alwaysHeadphoneMic, alwaysPinned };
} // namespace detail

// How calls choose the microphone. Stored under "callMode" as its raw value.
class CallModeOption : public StringEnum<CallModeOption, detail::CallModeCase, 3> {
public:
    using StringEnum::StringEnum;
    using enum detail::CallModeCase;
    static constexpr std::array<std::string_view, 3> rawValues{"auto", "alwaysHeadphoneMic", "alwaysPinned"};
};

} // namespace tw
