#pragma once

#include "Services/Machine.h"

#include <functional>
#include <string>
#include <vector>

namespace tw {

// Offers, once at start-up, to move the agent from a disk image or other temporary place to where it
// belongs: its permissions and login item hold only for the installed copy. On yes it copies itself
// there, starts the copy through a shell that waits for this one to end, and quits.
class MoveToApplications {
public:
    MoveToApplications() = delete;

    // Waits one second, then opens the copy named by the shell's first positional parameter as a new
    // instance. The path is never part of the text.
    static constexpr const char* relaunchScript = "sleep 1; /usr/bin/open -n \"$1\"";
    // The shell's $0; the path follows it and becomes $1.
    static constexpr const char* shellName = "sh";

    // True when a relaunch of the installed copy is under way: `terminate` has been queued on the main
    // queue and the caller must start nothing. False otherwise, also after any failure (shown in an
    // alert). Main thread; the alerts block until answered.
    static bool offerIfNeeded(const Machine& machine, std::function<void()> terminate);

    // The arguments of "/bin/sh" that relaunch the copy at `destination`.
    static std::vector<std::string> relaunchArguments(const std::string& destination);
};

} // namespace tw
