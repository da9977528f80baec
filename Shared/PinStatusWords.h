#pragma once

#include <string>
#include <string_view>

namespace tw {

// The input pinner's status as the agent publishes it under "agent.pinStatus", and the line that tells
// the user what each word means. Both programs read these: the agent's panel shows the line, the settings
// program reads the word.
namespace PinStatusWords {

inline constexpr std::string_view off = "off";
inline constexpr std::string_view idle = "idle";
inline constexpr std::string_view releasedForCall = "releasedForCall";
inline constexpr std::string_view releasedManually = "releasedManually";
inline constexpr std::string_view noMicrophone = "noMicrophone";
inline constexpr std::string_view fighting = "fighting";
// Followed by the microphone's name: the input is held on it.
inline constexpr std::string_view pinnedPrefix = "pinned:";
// Followed by the microphone's name: the system refused to make it the input, so the headphone
// microphone is still in use.
inline constexpr std::string_view refusedPrefix = "refused:";

// The user's line for a word; empty for a word this build does not know.
std::string line(std::string_view word);

} // namespace PinStatusWords

} // namespace tw
