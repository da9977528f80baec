#include "Log.h"

#include "FileLog.h"

#include <memory>
#include <mutex>

namespace tw {

namespace {
struct Installation {
    SystemLog* systemLog = nullptr;
    std::string subsystem;
    std::unique_ptr<FileLog> file;
};

// Held for each message as well as by install and reset, so nothing they replace is still in use. A
// message only hands its text to the system log and queues the file line, so the lock is held briefly.
std::mutex mutex;
std::unique_ptr<Installation> current;

void write(SystemLog::Level level, const char* word, const std::string& message) {
    std::lock_guard lock(mutex);
    if (!current)
        return;
    current->systemLog->write(level, current->subsystem, "core", message);
    if (current->file)
        current->file->write(word, message);
}

// Lets lines already queued reach the file before the log goes away.
void retire(std::unique_ptr<Installation> old) {
    if (old && old->file)
        old->file->flush();
}
} // namespace

void Log::info(const std::string& message) {
    write(SystemLog::Level::info, "INFO", message);
}

void Log::error(const std::string& message) {
    write(SystemLog::Level::error, "ERROR", message);
}

void Log::install(SystemLog& systemLog, const Bundle& bundle, Dispatch& dispatch,
                  std::optional<std::filesystem::path> home) {
    auto next = std::make_unique<Installation>();
    next->systemLog = &systemLog;
    next->subsystem = bundle.identifier().value_or("com.marbleford.tonwell");
    if (home)
        next->file = std::make_unique<FileLog>("Tonwell", *home, dispatch);
    {
        std::lock_guard lock(mutex);
        std::swap(current, next);
    }
    retire(std::move(next));
}

void Log::reset() {
    std::unique_ptr<Installation> old;
    {
        std::lock_guard lock(mutex);
        std::swap(current, old);
    }
    retire(std::move(old));
}

FileLog* Log::file() {
    std::lock_guard lock(mutex);
    return current ? current->file.get() : nullptr;
}

} // namespace tw
