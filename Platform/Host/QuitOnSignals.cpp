/*
 * Turns SIGTERM and SIGINT into a quit of the Qt event loop through a socket pair. The handler
 * writes one byte to one end, a socket notifier on the other end wakes the main thread, and the
 * notifier's slot drains the pair and quits. The descriptors live at file scope because the
 * handler can reach nothing else.
 */
#include "QuitOnSignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tw::host {

namespace {
int fds[2] = {-1, -1};

void onSignal(int) {
    // errno is saved and restored so the interrupted code sees the value it had before the write.
    int saved = errno;
    char byte = 1;
    [[maybe_unused]] auto n = ::write(fds[0], &byte, 1);
    errno = saved;
}
} // namespace

QuitOnSignals::QuitOnSignals() {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, fds) != 0)
        return;
    notifier_ = std::make_unique<QSocketNotifier>(fds[1], QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [] {
        char buffer[16];
        while (::read(fds[1], buffer, sizeof buffer) > 0) {
        }
        QCoreApplication::quit();
    });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

QuitOnSignals::~QuitOnSignals() {
    if (fds[0] < 0)
        return;
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGINT, SIG_DFL);
    notifier_.reset();
    ::close(fds[0]);
    ::close(fds[1]);
    fds[0] = fds[1] = -1;
}

} // namespace tw::host
