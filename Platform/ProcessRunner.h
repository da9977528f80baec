#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace tw {

// What one run of an external tool gave.
struct ProcessResult {
    bool started = false;         // false: the tool could not be started at all
    bool timedOut = false;        // the time limit passed and the process was ended
    int exitStatus = -1;          // meaningful when it started and exited on its own
    std::string standardOutput;   // standard error goes to the null device
    bool outputTruncated = false; // it wrote more than `maxStandardOutput`; the rest was dropped
};

// Runs external tools as processes: an absolute path and an argument list, never through a shell and
// never looked up in PATH. `run` blocks until the process exits or `timeoutSeconds` pass, when it is
// ended; call it off the main thread. Standard input is the null device.
class ProcessRunner {
public:
    // A runaway tool must not fill memory: output beyond this is read and dropped.
    static constexpr std::size_t maxStandardOutput = 4 * 1024 * 1024;

    virtual ~ProcessRunner() = default;
    virtual ProcessResult run(const std::string& path, const std::vector<std::string>& arguments,
                              double timeoutSeconds) = 0;
};

} // namespace tw
