#pragma once

#include <string>
#include <vector>

namespace tw {

// What one run of an external tool gave.
struct ProcessResult {
    bool started = false;       // false: the tool could not be started at all
    bool timedOut = false;      // the time limit passed and the process was ended
    int exitStatus = -1;        // meaningful when it started and exited on its own
    std::string standardOutput; // standard error goes to the null device
};

// Runs external tools as processes: a path and an argument list, never through a shell. `run` blocks until
// the process exits or `timeoutSeconds` pass, when it is ended; call it off the main thread.
class ProcessRunner {
public:
    virtual ~ProcessRunner() = default;
    virtual ProcessResult run(const std::string& path, const std::vector<std::string>& arguments,
                              double timeoutSeconds) = 0;
};

} // namespace tw
