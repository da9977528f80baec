#pragma once

#include "Platform/Dispatch.h"
#include "Platform/ProcessRunner.h"

#include <functional>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tw::sim {

class VirtualClock;

// The simulated Mac's external tools. A tool is installed at a path with a function that answers its
// arguments; a run takes the tool's time on the thread that runs it (virtual time on a serial queue) and
// its answer is made when the run ends, from the World's state then. A tool can be made slow, unable to
// start, failing with an exit status, or hanging until the caller's time limit ends it.
class SimProcessRunner : public ProcessRunner {
public:
    struct Answer {
        int exitStatus = 0;
        std::string standardOutput;
    };
    using Tool = std::function<Answer(const std::vector<std::string>& arguments)>;

    struct Behaviour {
        double seconds = 0;                // how long a run takes
        bool hangs = false;                // never exits on its own
        bool failsToStart = false;         // cannot be launched at all
        std::optional<int> exitStatus;     // exits with this status instead of the tool's
        std::optional<std::string> output; // writes this instead of the tool's output
    };

    // Made on the main thread.
    explicit SimProcessRunner(Dispatch& dispatch);

    // ProcessRunner
    ProcessResult run(const std::string& path, const std::vector<std::string>& arguments,
                      double timeoutSeconds) override;

    // Steering face.
    void install(const std::string& path, Tool tool);
    void setBehaviour(const std::string& path, Behaviour behaviour);
    Behaviour behaviour(const std::string& path) const;

    // Record face: the most recent runs (see RecentRecords.h).
    struct Call {
        double started;
        double ended;
        std::string path;
        std::vector<std::string> arguments;
        bool timedOut;
    };
    std::vector<Call> calls(const std::string& path) const;
    // Runs under way now.
    int running() const;

private:
    void block(double seconds);

    Dispatch& dispatch_;
    VirtualClock* clock_;
    std::thread::id mainThread_;
    mutable std::mutex mutex_;
    std::map<std::string, Tool> tools_;
    std::map<std::string, Behaviour> behaviours_;
    std::vector<Call> calls_;
    int running_ = 0;
};

} // namespace tw::sim
