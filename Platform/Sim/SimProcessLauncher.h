#pragma once

#include "Platform/ProcessLauncher.h"

#include <optional>

namespace tw::sim {

// Programs started to run on their own: recorded, never run; a start can be made to fail.
class SimProcessLauncher : public ProcessLauncher {
public:
    bool launch(const std::string& path, const std::vector<std::string>& arguments) override {
        launches_.push_back({path, arguments, !failing_});
        return !failing_;
    }

    // Steering face.
    void failLaunches(bool fail = true) { failing_ = fail; }

    // Record face.
    struct Launch {
        std::string path;
        std::vector<std::string> arguments;
        bool started;
    };
    const std::vector<Launch>& launches() const { return launches_; }

private:
    bool failing_ = false;
    std::vector<Launch> launches_;
};

} // namespace tw::sim
