#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tw::host {

// Reads of another process's files under /proc. The process may end at any moment, even between opening a
// file and reading it (the read then fails with ESRCH): every failure reads as "the process is gone" and
// none throws, as libstdc++'s stream buffers would.

// The whole file; none when it cannot be opened or read to its end.
std::optional<std::string> readProcFile(const std::filesystem::path& path);
// The rest of a file already open on `fd`, which stays open; none when a read fails.
std::optional<std::string> readOpenProcFile(int fd);

// What a process's stat says of it: its state letter and when it started (clock ticks after boot).
struct ProcStat {
    char state = 0;
    std::uint64_t started = 0;
};
// The fields of a stat text; none when it is not one. The name before them, in parentheses, may hold
// anything: the fields are read after the last ')'.
std::optional<ProcStat> parseProcStat(std::string_view text);
// The stat of a running process; none when no process has the id.
std::optional<ProcStat> procStat(std::uint64_t pid);

// When a running process started; none when it has ended (a zombie waits only to be reaped).
std::optional<std::uint64_t> procStart(std::uint64_t pid);

} // namespace tw::host
