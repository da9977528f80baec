/*
 * Derives display values from one reading: a badge number, a summary line, freshness against
 * maxAge, and a comparison that ignores readAt.
 */
#include "BatteryLevels.h"

#include <algorithm>
#include <vector>

namespace tw {

std::optional<int> BatteryLevels::badge() const {
    // With both earbuds the lower one counts: L 80 and R 75 give 75. The case never enters the
    // badge.
    if (left && right)
        return std::min(*left, *right);
    if (left)
        return left;
    if (right)
        return right;
    return single;
}

std::string BatteryLevels::summary() const {
    std::vector<std::string> parts;
    if (left)
        parts.push_back("L " + std::to_string(*left) + " %");
    if (right)
        parts.push_back("R " + std::to_string(*right) + " %");
    if (caseLevel)
        parts.push_back("Case " + std::to_string(*caseLevel) + " %");
    // The single battery is shown only when no per-part level exists.
    if (parts.empty() && single)
        parts.push_back(std::to_string(*single) + " %");
    std::string text;
    for (const auto& part : parts)
        text += (text.empty() ? "" : " \u00b7 ") + part;
    return text;
}

bool BatteryLevels::isFresh(std::chrono::system_clock::time_point now) const {
    return now - readAt < maxAge;
}

bool BatteryLevels::sameLevels(const BatteryLevels& other) const {
    return left == other.left && right == other.right && caseLevel == other.caseLevel &&
           single == other.single;
}

} // namespace tw
