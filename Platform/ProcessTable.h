#pragma once

#include "Platform/Workspace.h"

#include <optional>
#include <string>

namespace tw {

// The kernel's record of one process.
struct ProcessRecord {
    ProcessID pid = 0;
    ProcessID parentPid = 0;
    std::string name;
    bool operator==(const ProcessRecord&) const = default;
};

// The kernel's process table.
class ProcessTable {
public:
    virtual ~ProcessTable() = default;
    // The record of `pid`, or none when the query fails or finds no such process.
    virtual std::optional<ProcessRecord> record(ProcessID pid) const = 0;
    // This program's own process id.
    virtual ProcessID currentProcessID() const = 0;
};

} // namespace tw
