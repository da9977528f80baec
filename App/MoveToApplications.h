#pragma once

#include "Services/Machine.h"

#include <filesystem>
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

    // Waits until the process named by $2 has ended, and with it left the bus name the copy's single-copy
    // check asks for, but at most a minute; then runs the copy's executable, $1. Neither path nor process
    // is ever part of the text.
    static constexpr const char* relaunchScript =
        "n=0; while kill -0 \"$2\" 2>/dev/null && [ \"$n\" -lt 600 ]; do sleep 0.1; n=$((n + 1)); done; "
        "exec \"$1\"";
    // The shell's $0; the executable follows it and becomes $1, the old process $2.
    static constexpr const char* shellName = "sh";

    // True when a relaunch of the installed copy is under way: `terminate` has been queued on the main
    // queue and the caller must start nothing. False otherwise, also after any failure (shown in an
    // alert). Main thread; the alerts block until answered.
    static bool offerIfNeeded(const Machine& machine, std::function<void()> terminate);

    // The arguments of "/bin/sh" that start `executable` once the process `waitFor` has ended.
    static std::vector<std::string> relaunchArguments(const std::filesystem::path& executable,
                                                      long long waitFor);
};

} // namespace tw
