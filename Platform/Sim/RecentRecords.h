#pragma once

#include <cstddef>
#include <utility>
#include <vector>

namespace tw::sim {

// The simulated Mac's record faces keep the most recent entries only: the agent runs on it for days, so
// the oldest half goes when a record is full.
inline constexpr std::size_t maxRecordedEntries = 8192;

template <class T> void recordRecent(std::vector<T>& records, T entry) {
    if (records.size() >= maxRecordedEntries)
        records.erase(records.begin(), records.begin() + maxRecordedEntries / 2);
    records.push_back(std::move(entry));
}

} // namespace tw::sim
