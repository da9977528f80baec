#pragma once

#include <memory>

class QSocketNotifier;

namespace tw::host {

// Quits the Qt event loop (exit status 0) on SIGTERM or SIGINT. The handler only writes a byte to a
// socket pair; the quit happens on the main thread when the loop reads it. One instance per process.
class QuitOnSignals {
public:
    QuitOnSignals();
    ~QuitOnSignals();
    QuitOnSignals(const QuitOnSignals&) = delete;
    QuitOnSignals& operator=(const QuitOnSignals&) = delete;

private:
    std::unique_ptr<QSocketNotifier> notifier_;
};

} // namespace tw::host
