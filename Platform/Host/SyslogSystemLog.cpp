/*
 * Sends each message to syslog, reopening the log whenever the subsystem differs from the current
 * ident; the mutex keeps writers from swapping the ident during another's openlog and syslog.
 */
#include "SyslogSystemLog.h"

#include <syslog.h>

namespace tw::host {

// ident_ is non-empty only once openlog has run.
SyslogSystemLog::~SyslogSystemLog() {
    std::lock_guard lock(mutex_);
    if (!ident_.empty())
        closelog();
}

void SyslogSystemLog::write(Level level, const std::string& subsystem, const std::string& category,
                            const std::string& message) {
    std::lock_guard lock(mutex_);
    if (ident_ != subsystem || ident_.empty()) {
        // An empty subsystem falls back to a fixed ident, which then differs from the next empty
        // subsystem, so openlog runs again each time.
        ident_ = subsystem.empty() ? std::string("tonwell") : subsystem;
        openlog(ident_.c_str(), LOG_PID, LOG_USER);
    }
    int priority = level == Level::error ? LOG_ERR : LOG_NOTICE;
    // Messages are data, never a format.
    syslog(priority, "%s: %s", category.c_str(), message.c_str());
}

} // namespace tw::host
