#pragma once

#include "Platform/Dispatch.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace tw {

// A plain text log under <home>/Library/Logs/<name>/, one line per message:
// "2026-01-05T09:00:00.000Z INFO message". All file work happens on one serial queue; callers only take
// the time and queue the line. Past `maxBytes` the file becomes <name>.1.log, replacing the one before.
// File errors are never reported: lines that cannot be written are dropped.
class FileLog {
public:
    static constexpr std::uint64_t maxBytes = 1'000'000;
    static constexpr const char* queueLabel = "com.marbleford.filelog";

    // Builds the paths and takes the queue from `dispatch`; touches no file. `dispatch` must outlive the log.
    FileLog(const std::string& name, const std::filesystem::path& home, Dispatch& dispatch);
    FileLog(const FileLog&) = delete;
    FileLog& operator=(const FileLog&) = delete;

    const std::filesystem::path& directory() const { return directory_; }
    const std::filesystem::path& url() const { return url_; }
    const std::filesystem::path& previous() const { return previous_; }

    // Queues one line stamped with the time of this call. `level` is "INFO" or "ERROR".
    void write(const std::string& level, const std::string& message);
    // Waits until every line queued before has been written, then syncs the file to disk. Never call it
    // from the log's own queue.
    void flush();
    // The previous file, then the current one, each only when it exists.
    std::vector<std::filesystem::path> files() const;

    // ISO 8601 in UTC with milliseconds: 2026-01-05T09:00:00.000Z.
    static std::string stamp(std::chrono::system_clock::time_point time);

private:
    struct Writer;

    std::filesystem::path directory_;
    std::filesystem::path url_;
    std::filesystem::path previous_;
    Dispatch& dispatch_;
    SerialQueueRef queue_;
    // Shared with the queued work, so lines queued before the log goes away are still written.
    std::shared_ptr<Writer> writer_;
};

} // namespace tw
