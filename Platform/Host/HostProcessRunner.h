#pragma once

#include "Platform/ProcessRunner.h"

namespace tw::host {

// Real processes through QProcess. A run waits on the calling thread (no event loop of its own, so the
// serial queue that calls it never runs other work meanwhile) and reads standard output as it comes, so
// that a tool writing more than a pipe holds never blocks. At the limit the process is killed and reaped.
class HostProcessRunner : public ProcessRunner {
public:
    ProcessResult run(const std::string& path, const std::vector<std::string>& arguments,
                      double timeoutSeconds) override;
};

} // namespace tw::host
