#include "Platform/Host/HostProcessRunner.h"

#include <QString>
#include <QtGlobal>
#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace tw::host {
namespace {

// Runs on a thread of its own, as the serial queues that call the runner do, and gathers what Qt warned
// meanwhile (a notifier or timer made on a thread without an event loop warns).
struct OffMain {
    ProcessResult result;
    std::vector<std::string> warnings;
};

std::vector<std::string>* gWarnings = nullptr;

OffMain runOffMain(const std::string& path, const std::vector<std::string>& arguments, double limit) {
    OffMain out;
    gWarnings = &out.warnings;
    auto previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& message) {
        gWarnings->push_back(message.toStdString());
    });
    std::thread([&] { out.result = HostProcessRunner().run(path, arguments, limit); }).join();
    qInstallMessageHandler(previous);
    gWarnings = nullptr;
    return out;
}

TEST(HostProcessRunner, RunsRealToolsWithoutAShell) {
    struct Case {
        const char* what;
        std::string path;
        std::vector<std::string> arguments;
        bool started;
        int exitStatus;
        std::string output;
    } cases[] = {
        {"output and status", "/bin/echo", {"two words", "$HOME;", "*"}, true, 0, "two words $HOME; *\n"},
        {"non-zero exit", "/bin/sh", {"-c", "echo partial; exit 3"}, true, 3, "partial\n"},
        {"standard error is not output", "/bin/sh", {"-c", "echo oops >&2"}, true, 0, ""},
        {"standard input is empty", "/bin/cat", {}, true, 0, ""},
        {"killed by a signal", "/bin/sh", {"-c", "kill -9 $$"}, true, -1, ""},
        {"missing path", "/nonexistent/tool", {}, false, -1, ""},
        {"not executable", "/etc/hostname", {}, false, -1, ""},
        {"a name is not looked up in PATH", "echo", {"x"}, false, -1, ""},
        {"relative path", "bin/echo", {"x"}, false, -1, ""},
    };
    for (const auto& c : cases) {
        auto [result, warnings] = runOffMain(c.path, c.arguments, 10);
        EXPECT_EQ(result.started, c.started) << c.what;
        EXPECT_FALSE(result.timedOut) << c.what;
        EXPECT_EQ(result.exitStatus, c.exitStatus) << c.what;
        EXPECT_EQ(result.standardOutput, c.output) << c.what;
        EXPECT_FALSE(result.outputTruncated) << c.what;
        EXPECT_TRUE(warnings.empty()) << c.what << ": " << warnings.front();
    }
}

TEST(HostProcessRunner, HungProcessIsEndedAtItsLimit) {
    auto start = std::chrono::steady_clock::now();
    auto [result, warnings] = runOffMain("/bin/sleep", {"30"}, 0.5);
    auto elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_TRUE(result.started);
    EXPECT_TRUE(result.timedOut);
    EXPECT_EQ(result.exitStatus, -1);
    EXPECT_GE(elapsed, 0.5);
    EXPECT_LT(elapsed, 5.0); // ended, not waited for
    EXPECT_TRUE(warnings.empty());
}

// What a hung tool wrote before its limit is kept; one that closed its output is still waited for.
TEST(HostProcessRunner, OutputBeforeTheLimitIsKept) {
    auto [result, warnings] = runOffMain("/bin/sh", {"-c", "echo early; exec >&-; sleep 30"}, 0.5);
    EXPECT_TRUE(result.timedOut);
    EXPECT_EQ(result.standardOutput, "early\n");
}

TEST(HostProcessRunner, OutputBeyondTheBoundIsDropped) {
    auto [result, warnings] = runOffMain(
        "/usr/bin/head", {"-c", std::to_string(ProcessRunner::maxStandardOutput * 3 / 2), "/dev/zero"}, 20);
    EXPECT_TRUE(result.started);
    EXPECT_EQ(result.exitStatus, 0); // read to the end, so the tool never blocked on a full pipe
    EXPECT_EQ(result.standardOutput.size(), ProcessRunner::maxStandardOutput);
    EXPECT_TRUE(result.outputTruncated);
}

} // namespace
} // namespace tw::host
