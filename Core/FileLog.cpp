/*
 * Appends timestamped lines to `<home>/Library/Logs/<name>/<name>.log`. A shared Writer holds the
 * descriptor and is used only on a serial queue. write stamps the time of the call and queues the
 * append, and flush runs fsync synchronously on the same queue, so it comes after writes already
 * queued. Once the file passes maxBytes it is renamed to the `.1` file, replacing the older one,
 * and the next line opens a new file.
 */
#include "FileLog.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tw {

namespace fs = std::filesystem;

// The open file and what it takes to append and rotate. Touched only on the log's queue.
struct FileLog::Writer {
    fs::path directory;
    fs::path url;
    fs::path previous;
    int fd = -1;

    ~Writer() { close(); }

    void close() {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }

    void open() {
        std::error_code ignored; // usually: the folder exists
        fs::create_directories(directory, ignored);
        // Opened without O_APPEND, so append seeks to the end before every line.
        fd = ::open(url.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    }

    void append(const std::string& line) {
        if (fd < 0)
            open();
        if (fd < 0)
            return; // dropped; a later line tries again
        off_t offset = -1;
        // The position after writing is the file size checked for rotation. Any failure closes the
        // descriptor so the next line reopens the file.
        if (::lseek(fd, 0, SEEK_END) < 0 || !writeAll(line) || (offset = ::lseek(fd, 0, SEEK_CUR)) < 0) {
            close(); // the next line reopens the file
            return;
        }
        if (static_cast<std::uint64_t>(offset) > maxBytes)
            rotate();
    }

    // Retries on EINTR and loops over short writes; a write of zero bytes counts as failure.
    bool writeAll(const std::string& bytes) {
        const char* p = bytes.data();
        std::size_t left = bytes.size();
        while (left > 0) {
            ssize_t n = ::write(fd, p, left);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            p += n;
            left -= static_cast<std::size_t>(n);
        }
        return true;
    }

    void rotate() {
        // Closed first, so the next append creates a fresh file at the old path.
        close();
        std::error_code ignored;
        fs::remove(previous, ignored);
        fs::rename(url, previous, ignored);
    }

    void sync() {
        if (fd >= 0)
            ::fsync(fd);
    }
};

FileLog::FileLog(const std::string& name, const fs::path& home, Dispatch& dispatch)
    : directory_(home / "Library" / "Logs" / name), url_(directory_ / (name + ".log")),
      previous_(directory_ / (name + ".1.log")), dispatch_(dispatch), queue_(dispatch.queue(queueLabel)),
      writer_(std::make_shared<Writer>(Writer{directory_, url_, previous_})) {}

void FileLog::write(const std::string& level, const std::string& message) {
    auto time = dispatch_.date(); // the moment of the call, not of the writing
    // The queued block holds its own shared_ptr to the Writer, so it keeps the Writer alive even
    // if the FileLog is gone first.
    queue_->async([writer = writer_, time, level, message] {
        writer->append(stamp(time) + " " + level + " " + message + "\n");
    });
}

void FileLog::flush() {
    queue_->sync([writer = writer_] { writer->sync(); });
}

std::vector<fs::path> FileLog::files() const {
    std::vector<fs::path> out;
    std::error_code ignored;
    // The previous file comes first, so the list runs from older to newer.
    for (const auto& path : {previous_, url_})
        if (fs::exists(path, ignored))
            out.push_back(path);
    return out;
}

std::string FileLog::stamp(std::chrono::system_clock::time_point time) {
    using namespace std::chrono;
    auto ms = floor<milliseconds>(time.time_since_epoch()).count();
    // Rounds toward minus infinity: ms = -1 gives seconds = -1 and millis = 999, which prints as
    // 23:59:59.999 of the day before the epoch.
    auto seconds = static_cast<std::time_t>(ms >= 0 ? ms / 1000 : (ms - 999) / 1000);
    auto millis = static_cast<int>(ms - static_cast<long long>(seconds) * 1000);
    std::tm utc{};
    ::gmtime_r(&seconds, &utc);
    char text[96];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, millis);
    return text;
}

} // namespace tw
