#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace tw {

// One battery reading of a headphone, percent per part.
struct BatteryLevels {
    std::optional<int> left;
    std::optional<int> right;
    std::optional<int> caseLevel;
    std::optional<int> single;
    std::chrono::system_clock::time_point readAt;

    // A reading counts only while it is younger than this.
    static constexpr std::chrono::seconds maxAge{600};

    bool operator==(const BatteryLevels&) const = default;

    // The number next to the menu-bar icon: the lower earbud, else the single battery; never the case.
    std::optional<int> badge() const;
    // "L 80 % · R 75 % · Case 50 %", or "60 %" for a single battery; empty without values.
    std::string summary() const;
    bool isFresh(std::chrono::system_clock::time_point now) const;
    // The same levels, ignoring when they were read.
    bool sameLevels(const BatteryLevels& other) const;
};

} // namespace tw
