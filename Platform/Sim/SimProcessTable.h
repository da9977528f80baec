#pragma once

#include "Platform/ProcessTable.h"

#include <map>
#include <set>
#include <vector>

namespace tw::sim {

// The simulated kernel process table. launchd (pid 1) is always there.
class SimProcessTable : public ProcessTable {
public:
    SimProcessTable();

    std::optional<ProcessRecord> record(ProcessID pid) const override;
    ProcessID currentProcessID() const override { return self_; }

    // Steering face.
    void setCurrentProcessID(ProcessID pid) { self_ = pid; }
    void add(ProcessRecord record);
    void remove(ProcessID pid);
    // Every descendant of `pid` (children first met first), without `pid` itself.
    std::vector<ProcessID> descendants(ProcessID pid) const;
    // Makes queries for `pid` fail as if the process had gone between two reads.
    void failQuery(ProcessID pid, bool fail = true);
    // Number of `record` calls so far.
    int queryCount() const { return queries_; }

private:
    std::map<ProcessID, ProcessRecord> records_;
    std::set<ProcessID> failing_;
    ProcessID self_ = 0;
    mutable int queries_ = 0;
};

} // namespace tw::sim
