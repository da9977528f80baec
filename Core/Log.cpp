// Placeholder until the file log lands: system log only.
#include "Log.h"

#include <mutex>

namespace tw {

namespace {
std::mutex mutex;
SystemLog* systemLog = nullptr;
std::string subsystem = "com.marbleford.tonwell";

void write(SystemLog::Level level, const std::string& message) {
    std::lock_guard lock(mutex);
    if (systemLog)
        systemLog->write(level, subsystem, "core", message);
}
} // namespace

void Log::info(const std::string& message) {
    write(SystemLog::Level::info, message);
}
void Log::error(const std::string& message) {
    write(SystemLog::Level::error, message);
}

void Log::install(SystemLog& log, const Bundle& bundle, Dispatch&, std::optional<std::filesystem::path>) {
    std::lock_guard lock(mutex);
    systemLog = &log;
    subsystem = bundle.identifier().value_or("com.marbleford.tonwell");
}

void Log::reset() {
    std::lock_guard lock(mutex);
    systemLog = nullptr;
}

FileLog* Log::file() {
    return nullptr;
}

} // namespace tw
