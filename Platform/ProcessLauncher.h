#pragma once

#include <string>
#include <vector>

namespace tw {

// Starts a program that runs on its own: nobody waits for it and it outlives the caller. The path and
// each argument reach the program exactly as given, never through a shell.
class ProcessLauncher {
public:
    virtual ~ProcessLauncher() = default;
    // False when the program could not be started.
    virtual bool launch(const std::string& path, const std::vector<std::string>& arguments) = 0;
};

} // namespace tw
