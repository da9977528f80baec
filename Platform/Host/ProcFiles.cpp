/*
 * Reads `/proc` files through plain descriptors, retrying on interruption and turning every
 * failure into an empty optional. `procStat` reads a process's stat file and parses it, and
 * `procStart` builds on it by treating a zombie as ended.
 */
#include "ProcFiles.h"

#include <cerrno>
#include <fcntl.h>
#include <sstream>
#include <unistd.h>

namespace tw::host {

std::optional<std::string> readOpenProcFile(int fd) {
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got == 0)
            return text;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return std::nullopt;
        }
        text.append(buffer, std::size_t(got));
    }
}

std::optional<std::string> readProcFile(const std::filesystem::path& path) {
    int fd = -1;
    do
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return std::nullopt;
    auto text = readOpenProcFile(fd);
    ::close(fd);
    return text;
}

std::optional<ProcStat> parseProcStat(std::string_view text) {
    // The command name is in parentheses and may itself contain `)`, so the search starts from the
    // last one.
    const auto close = text.rfind(')');
    if (close == std::string_view::npos)
        return std::nullopt;
    std::istringstream fields{std::string(text.substr(close + 1))};
    std::string state;
    fields >> state;
    std::string skipped;
    // The first token after the name is field 3, the state. The loop discards fields 4 to 21, so
    // the next token read is field 22, the start time.
    for (int field = 4; field < 22; ++field)
        fields >> skipped;
    std::uint64_t started = 0;
    if (!(fields >> started) || state.size() != 1)
        return std::nullopt;
    return ProcStat{state[0], started};
}

std::optional<ProcStat> procStat(std::uint64_t pid) {
    auto text = readProcFile("/proc/" + std::to_string(pid) + "/stat");
    return text ? parseProcStat(*text) : std::nullopt;
}

std::optional<std::uint64_t> procStart(std::uint64_t pid) {
    auto stat = procStat(pid);
    // A zombie still has a stat file but counts as ended.
    if (!stat || stat->state == 'Z')
        return std::nullopt;
    return stat->started;
}

} // namespace tw::host
