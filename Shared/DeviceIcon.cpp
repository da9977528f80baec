/*
 * Maps names to device icons. One function reads a stored icon name and folds older names onto the
 * three current cases; the other guesses an icon from a device's display name by case-insensitive
 * substring matching.
 */
#include "DeviceIcon.h"

#include <algorithm>
#include <cctype>
#include <initializer_list>
#include <string>

namespace tw {

DeviceIcon DeviceIcon::saved(std::string_view name) {
    if (name == "airpods" || name == "airpodsPro" || name == "earbuds")
        return earbuds;
    if (name == "speaker")
        return speaker;
    return headphones; // "airpodsMax", "headphones" and anything else
}

DeviceIcon DeviceIcon::guess(std::string_view deviceName) {
    std::string lower(deviceName);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    auto containsAny = [&](std::initializer_list<std::string_view> words) {
        return std::any_of(words.begin(), words.end(),
                           [&](std::string_view w) { return lower.find(w) != std::string::npos; });
    };
    // First rule that matches wins.
    if (containsAny({"speaker", "hifi", "hi-fi", "soundbar"}))
        return speaker;
    // This is checked before the earbud words, so a name like "Pods Max" lowercases to "pods max"
    // and stops here instead of matching "pods" below.
    if (containsAny({"max"}))
        return headphones;
    if (containsAny({"buds", "pods", "earbud", "in-ear"}))
        return earbuds;
    return headphones;
}

} // namespace tw
