#include "Platform/Host/ProcFiles.h"

#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace tw::host {
namespace {

// A child process that waits to be killed; killed and reaped when the test ends.
struct Child {
    pid_t pid = ::fork();
    Child() {
        if (pid == 0) {
            for (;;)
                ::pause();
        }
    }
    void kill() const { ::kill(pid, SIGKILL); }
    // Until it has ended, leaving it to be reaped.
    void awaitEnd() const {
        siginfo_t info{};
        ::waitid(P_PID, id_t(pid), &info, WEXITED | WNOWAIT);
    }
    void reap() {
        if (pid > 0)
            ::waitpid(pid, nullptr, 0);
        pid = -1;
    }
    ~Child() {
        if (pid > 0) {
            kill();
            reap();
        }
    }
};

// A zombie only waits to be reaped, and an id no process has any longer tells nothing.
TEST(ProcFiles, AStartIsReadOnlyWhileTheProcessRuns) {
    Child child;
    ASSERT_GT(child.pid, 0);
    const auto running = procStart(std::uint64_t(child.pid));
    ASSERT_TRUE(running);
    EXPECT_EQ(running, procStart(std::uint64_t(child.pid)));

    child.kill();
    child.awaitEnd();
    ASSERT_EQ(procStat(std::uint64_t(child.pid)).value_or(ProcStat{}).state, 'Z');
    EXPECT_FALSE(procStart(std::uint64_t(child.pid)));

    const auto gone = std::uint64_t(child.pid);
    child.reap();
    EXPECT_FALSE(procStat(gone));
    EXPECT_FALSE(procStart(gone));
}

// The process ends and is reaped after its stat was opened: the read fails, and says so without throwing.
TEST(ProcFiles, AProcessThatEndsBetweenOpenAndReadReadsAsGone) {
    Child child;
    ASSERT_GT(child.pid, 0);
    const int fd = ::open(("/proc/" + std::to_string(child.pid) + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    child.kill();
    child.reap();
    std::optional<std::string> text;
    EXPECT_NO_THROW(text = readOpenProcFile(fd));
    EXPECT_FALSE(text);
    ::close(fd);
}

TEST(ProcFiles, AStatIsReadAfterTheLastParenthesisOfItsName) {
    const std::string fields = " 1 1 1 0 -1 4194560 0 0 0 0 0 0 0 0 20 0 1 0 ";
    const struct {
        std::string text;
        std::optional<char> state;
        std::uint64_t started;
    } cases[] = {
        {"42 (Tonwell) S" + fields + "7731 0 0", 'S', 7731},  {"42 (a) Z (b) R" + fields + "12 0", 'R', 12},
        {"42 (Tonwell Settings) Z" + fields + "99", 'Z', 99}, {"42 (cut) S 1 1", std::nullopt, 0},
        {"42 no name S" + fields + "1", std::nullopt, 0},     {"", std::nullopt, 0},
    };
    for (const auto& c : cases) {
        const auto stat = parseProcStat(c.text);
        ASSERT_EQ(stat.has_value(), c.state.has_value()) << c.text;
        if (stat) {
            EXPECT_EQ(stat->state, *c.state) << c.text;
            EXPECT_EQ(stat->started, c.started) << c.text;
        }
    }
}

} // namespace
} // namespace tw::host
