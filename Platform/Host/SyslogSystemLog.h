#pragma once

#include "Platform/SystemLog.h"

#include <mutex>
#include <string>

namespace tw::host {

// The system log through syslog(3): facility user, ident the subsystem, the message prefixed with its
// category. Info goes out at notice level (the default level of the platform's log), errors at error level.
class SyslogSystemLog : public SystemLog {
public:
    SyslogSystemLog() = default;
    ~SyslogSystemLog() override;
    void write(Level level, const std::string& subsystem, const std::string& category,
               const std::string& message) override;

private:
    std::mutex mutex_;
    std::string ident_; // openlog keeps the pointer, so the string lives here
};

} // namespace tw::host
