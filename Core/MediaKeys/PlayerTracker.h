#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tw {

// Remembers which apps played most recently, so that the media keys go to the player that played last.
class PlayerTracker {
public:
    static constexpr std::size_t historyLimit = 20;

    // System processes that make sound but are never players.
    static const std::set<std::string>& ignored();

    // `outputApps`: the running regular apps whose output runs now. Ignored apps and the built-in meeting
    // apps are left out; apps that started since the last update move to the front of the history.
    void update(const std::set<std::string>& outputApps);
    // The app playing now that started most recently; else the most recent one still running; else none.
    std::optional<std::string> target(const std::set<std::string>& runningApps) const;

    const std::set<std::string>& playing() const { return playing_; }
    // Most recent start first, no duplicates.
    const std::vector<std::string>& history() const { return history_; }

private:
    std::set<std::string> playing_;
    std::vector<std::string> history_;
};

} // namespace tw
