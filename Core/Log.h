#pragma once

#include "Platform/Bundle.h"
#include "Platform/Dispatch.h"
#include "Platform/SystemLog.h"

#include <filesystem>
#include <optional>
#include <string>

namespace tw {

class FileLog;

// The agent's log: every message goes to the system log and to ~/Library/Logs/Tonwell/Tonwell.log.
// Callable from any thread once installed; before `install` (or after `reset`) messages are dropped.
class Log {
public:
    Log() = delete;

    static void info(const std::string& message);
    static void error(const std::string& message);

    // Wires the log to the platform. `home` is the user's home folder; none keeps the file log off
    // (tests that only read the system log).
    static void install(SystemLog& systemLog, const Bundle& bundle, Dispatch& dispatch,
                        std::optional<std::filesystem::path> home);
    // Drops the installation (waits for pending file writes first). For tests and shutdown.
    static void reset();
    // The file log, or null when none is installed.
    static FileLog* file();
};

} // namespace tw
