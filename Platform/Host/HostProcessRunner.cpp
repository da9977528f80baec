/*
 * Runs a program given by absolute path until it exits or a deadline passes, keeping its standard
 * output up to ProcessRunner::maxStandardOutput. `run` turns the timeout into a deadline and
 * starts the process with input and error on the null device. It then loops, waiting briefly for
 * output and draining it through `collect`, and kills and reaps the process once the deadline
 * expires. The exit code is kept only for a normal exit that did not time out.
 */
#include "HostProcessRunner.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <limits>

namespace tw::host {

namespace {

// Short waits, so a process that writes nothing is still noticed at its deadline.
constexpr int pollMilliseconds = 50;

// NaN, zero or negative gives an already expired deadline, so the loop kills at its first check.
// Very large values become Forever so the millisecond cast cannot overflow. Otherwise, 1.0004 s
// rounds up to 1001 ms.
QDeadlineTimer deadlineAfter(double seconds) {
    if (std::isnan(seconds) || seconds <= 0)
        return QDeadlineTimer(0);
    if (seconds * 1000 >= static_cast<double>(std::numeric_limits<qint64>::max() / 2))
        return QDeadlineTimer(QDeadlineTimer::Forever);
    return QDeadlineTimer(static_cast<qint64>(std::ceil(seconds * 1000)));
}

// Output past the limit is still read and dropped, so the pipe keeps draining. With 10 bytes of
// room and a 25-byte chunk, 10 are kept and outputTruncated is set.
void collect(QProcess& process, ProcessResult& result) {
    QByteArray chunk = process.readAllStandardOutput();
    std::size_t room = ProcessRunner::maxStandardOutput - result.standardOutput.size();
    auto size = static_cast<std::size_t>(chunk.size());
    result.standardOutput.append(chunk.constData(), std::min(size, room));
    if (size > room)
        result.outputTruncated = true;
}

} // namespace

ProcessResult HostProcessRunner::run(const std::string& path, const std::vector<std::string>& arguments,
                                     double timeoutSeconds) {
    ProcessResult result;
    if (path.empty() || path.front() != '/')
        return result;
    QStringList args;
    for (const auto& argument : arguments)
        args << QString::fromStdString(argument);

    QDeadlineTimer deadline = deadlineAfter(timeoutSeconds);
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(QString::fromStdString(path), args, QIODevice::ReadOnly);
    // Waits without limit; on failure `started` stays false.
    if (!process.waitForStarted(-1))
        return result;
    result.started = true;

    while (process.state() != QProcess::NotRunning) {
        if (deadline.hasExpired()) {
            process.kill();
            process.waitForFinished(-1);
            result.timedOut = true;
            break;
        }
        // Never waits past the deadline: 30 ms remaining gives a 30 ms wait.
        qint64 wait = deadline.isForever()
                          ? pollMilliseconds
                          : std::clamp<qint64>(deadline.remainingTime(), 0, pollMilliseconds);
        process.waitForReadyRead(static_cast<int>(wait));
        collect(process, result);
    }
    // Picks up what was written between the last read and the exit or kill.
    collect(process, result);
    if (!result.timedOut && process.exitStatus() == QProcess::NormalExit)
        result.exitStatus = process.exitCode();
    return result;
}

} // namespace tw::host
