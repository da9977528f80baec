/*
 * Turns a published pin-status word into the sentence shown to the user.
 */
#include "PinStatusWords.h"

#include <array>
#include <utility>

namespace tw::PinStatusWords {

std::string line(std::string_view word) {
    // The prefixed words carry a microphone name, so they are matched by prefix before the exact
    // table; "pinned:Desk Mic" gives "Using Desk Mic for calls and dictation".
    if (word.starts_with(pinnedPrefix))
        return "Using " + std::string(word.substr(pinnedPrefix.size())) + " for calls and dictation";
    if (word.starts_with(refusedPrefix))
        return "Could not switch the mic to " + std::string(word.substr(refusedPrefix.size()));
    // Exact matches only, so a difference in case or any trailing text makes a word unknown.
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 6> lines{{
        {off, "Off: apps may switch your headphones to call quality"},
        {idle, "Headphones are not using their mic"},
        {releasedForCall, "In a call: headphone mic allowed"},
        {releasedManually, "Headphone mic allowed"},
        {noMicrophone, "This Mac has no built-in microphone"},
        {fighting, "Another app keeps switching the mic"},
    }};
    for (const auto& [known, text] : lines)
        if (word == known)
            return std::string(text);
    return {};
}

} // namespace tw::PinStatusWords
