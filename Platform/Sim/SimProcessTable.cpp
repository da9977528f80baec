/*
 * Keeps a map of process records by pid that tests edit directly, with launchd always added at
 * construction. `record` is what code under test calls: it counts every call, then answers none
 * for pids marked by `failQuery`, even ones whose record exists. `descendants` walks parent links
 * breadth-first over the whole map.
 */
#include "SimProcessTable.h"

namespace tw::sim {

SimProcessTable::SimProcessTable() {
    // launchd is pid 1 with parent pid 0, so it is nobody's descendant unless a record claims pid
    // 0.
    add({1, 0, "launchd"});
}

std::optional<ProcessRecord> SimProcessTable::record(ProcessID pid) const {
    // Counted before the failure check, so failed queries count too.
    ++queries_;
    if (failing_.count(pid))
        return std::nullopt;
    auto it = records_.find(pid);
    if (it == records_.end())
        return std::nullopt;
    return it->second;
}

void SimProcessTable::add(ProcessRecord record) {
    records_[record.pid] = std::move(record);
}

void SimProcessTable::remove(ProcessID pid) {
    records_.erase(pid);
}

// Example: records 1 (parent 0), 5 (parent 1), 7 (parent 5) give descendants(1) = [5, 7], since 5
// is queued and then searched in turn.
std::vector<ProcessID> SimProcessTable::descendants(ProcessID pid) const {
    std::vector<ProcessID> out;
    std::vector<ProcessID> frontier{pid};
    while (!frontier.empty()) {
        ProcessID parent = frontier.front();
        frontier.erase(frontier.begin());
        for (const auto& [child, rec] : records_)
            if (rec.parentPid == parent && child != parent) {
                out.push_back(child);
                frontier.push_back(child);
            }
    }
    return out;
}

void SimProcessTable::failQuery(ProcessID pid, bool fail) {
    if (fail)
        failing_.insert(pid);
    else
        failing_.erase(pid);
}

} // namespace tw::sim
