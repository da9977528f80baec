/*
 * Simulates running command-line tools. `install` maps a path to a Tool function, and
 * `setBehaviour` can make that path fail to start, hang, take time, or override its exit status
 * and output. `run` reads both under the mutex, blocks for the simulated duration outside it, then
 * calls the tool. Each call is recorded with its start and end times via recordRecent. A call that
 * reaches the timeout returns no output, and one that finishes may have its output cut to
 * maxStandardOutput. `running()` counts the calls between start and finish.
 */
#include "SimProcessRunner.h"

#include "Platform/Sim/RecentRecords.h"

#include "Platform/Sim/VirtualClock.h"

#include <chrono>

namespace tw::sim {

SimProcessRunner::SimProcessRunner(Dispatch& dispatch)
    : dispatch_(dispatch), clock_(dynamic_cast<VirtualClock*>(&dispatch)),
      mainThread_(std::this_thread::get_id()) {}

// Virtual time on a serial queue, real time on a worker thread, none on the main thread.
void SimProcessRunner::block(double seconds) {
    if (seconds <= 0)
        return;
    // clock_ is null when the dispatch is not a VirtualClock, and real sleeping is used instead.
    if (clock_) {
        if (!clock_->currentQueue().empty())
            clock_->blockFor(seconds);
    } else if (std::this_thread::get_id() != mainThread_) {
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    }
}

ProcessResult SimProcessRunner::run(const std::string& path, const std::vector<std::string>& arguments,
                                    double timeoutSeconds) {
    Behaviour behaviour;
    {
        std::lock_guard lock(mutex_);
        auto tool = tools_.find(path);
        if (auto it = behaviours_.find(path); it != behaviours_.end())
            behaviour = it->second;
        // A path with no installed tool, or one set to fail to start, returns a default result and
        // is recorded with equal start and end times and as not timed out.
        if (tool == tools_.end() || behaviour.failsToStart) {
            double now = dispatch_.now();
            recordRecent(calls_, Call{now, now, path, arguments, false});
            return {};
        }
        ++running_;
    }
    double started = dispatch_.now();
    // A hanging tool takes infinite time, so it goes down the timeout branch.
    double seconds = behaviour.hangs ? std::numeric_limits<double>::infinity() : behaviour.seconds;
    ProcessResult result;
    result.started = true;
    // Equal counts as timed out: a 5-second tool with a 5-second limit blocks 5 seconds and
    // returns timedOut with no output.
    if (seconds >= timeoutSeconds) {
        // The caller ends it at its limit; what it wrote so far is lost with the pipe.
        block(timeoutSeconds);
        result.timedOut = true;
    } else {
        block(seconds);
        Tool tool;
        {
            std::lock_guard lock(mutex_);
            // The tool is copied under the lock and called outside it, so a tool can call back
            // into the runner.
            tool = tools_[path];
        }
        Answer answer = tool(arguments);
        // A behaviour override replaces the tool's answer only where it is set.
        result.exitStatus = behaviour.exitStatus.value_or(answer.exitStatus);
        result.standardOutput = behaviour.output.value_or(std::move(answer.standardOutput));
        // Truncation applies to overridden output as well as to the tool's own.
        if (result.standardOutput.size() > maxStandardOutput) {
            result.standardOutput.resize(maxStandardOutput);
            result.outputTruncated = true;
        }
    }
    std::lock_guard lock(mutex_);
    --running_;
    recordRecent(calls_, Call{started, dispatch_.now(), path, arguments, result.timedOut});
    return result;
}

void SimProcessRunner::install(const std::string& path, Tool tool) {
    std::lock_guard lock(mutex_);
    tools_[path] = std::move(tool);
}

void SimProcessRunner::setBehaviour(const std::string& path, Behaviour behaviour) {
    std::lock_guard lock(mutex_);
    behaviours_[path] = std::move(behaviour);
}

SimProcessRunner::Behaviour SimProcessRunner::behaviour(const std::string& path) const {
    std::lock_guard lock(mutex_);
    auto it = behaviours_.find(path);
    // A path with no behaviour set reports a default Behaviour.
    return it == behaviours_.end() ? Behaviour{} : it->second;
}

std::vector<SimProcessRunner::Call> SimProcessRunner::calls(const std::string& path) const {
    std::lock_guard lock(mutex_);
    std::vector<Call> result;
    for (const auto& call : calls_)
        if (call.path == path)
            result.push_back(call);
    return result;
}

int SimProcessRunner::running() const {
    std::lock_guard lock(mutex_);
    return running_;
}

} // namespace tw::sim
