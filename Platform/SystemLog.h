#pragma once

#include <string>

namespace tw {

// The system's own log (syslog or journald on the host).
class SystemLog {
public:
    enum class Level { info, error };
    virtual ~SystemLog() = default;
    virtual void write(Level level, const std::string& subsystem, const std::string& category,
                       const std::string& message) = 0;
};

} // namespace tw
