/*
 * Keeps one property-list domain file in step with an in-memory map of its keys, shared safely
 * between threads through `mutex_` and between processes through a flock on a separate lock file.
 * Every public call takes the mutex, then `refreshLocked` compares a stat of the file with the
 * stamp of the last one read and re-reads only on a difference. Writes additionally take the file
 * lock, refresh, merge their changes into the map and replace the file with a synced temporary
 * one. A file that does not decode as a dictionary is renamed aside instead of being overwritten.
 */
#include "PlistFileStore.h"

#include "PlistCodec.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tw::host {

namespace {

std::string errorText(int error) {
    return std::strerror(error);
}

// An exclusive flock on the domain's lock file, held for one read-modify-write.
class FileLock {
public:
    // Opening with `O_CREAT` makes the lock file on first use. `flock` is retried when a signal
    // interrupts it. Any other failure leaves `held()` false with `error()` holding errno.
    explicit FileLock(const std::filesystem::path& path) {
        fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ < 0) {
            error_ = errno;
            return;
        }
        while (::flock(fd_, LOCK_EX) != 0) {
            if (errno != EINTR) {
                error_ = errno;
                ::close(fd_);
                fd_ = -1;
                return;
            }
        }
    }
    ~FileLock() {
        if (fd_ >= 0)
            ::close(fd_); // releases the lock
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    bool held() const { return fd_ >= 0; }
    int error() const { return error_; }

private:
    int fd_ = -1;
    int error_ = 0;
};

// Stops once `out` holds more than `limit` bytes: a file that large is refused unread.
bool readAll(int fd, std::string& out, std::size_t limit) {
    // Reads come in 16 KiB chunks, so with the default limit of 8 MiB at most 8 MiB plus one chunk
    // is read before stopping. Returning true with more than `limit` bytes leaves the refusal to
    // `decode`, which checks the same size limit.
    char buffer[16384];
    while (out.size() <= limit) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0)
            return true;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        out.append(buffer, static_cast<std::size_t>(n));
    }
    return true;
}

// A short write returns fewer bytes than asked, so the loop resumes from `done` until every byte
// is written.
bool writeAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

std::string utcStamp() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char text[32];
    // Gives compact UTC text, year month day, then `T`, hour minute second and `Z`, for the name
    // of a set-aside file.
    std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &tm);
    return text;
}

} // namespace

PlistFileStore::PlistFileStore(std::filesystem::path folder, std::string domain, ErrorSink errors)
    : folder_(std::move(folder)), path_(folder_ / (domain + ".plist")),
      lockPath_(folder_ / (domain + ".plist.lock")), errors_(std::move(errors)) {}

PlistFileStore::~PlistFileStore() {
    if (heldFd_ >= 0)
        ::close(heldFd_);
}

// An `XDG_CONFIG_HOME` that is not absolute is ignored. An unset or empty `HOME` falls back to
// `/`, giving `/.config/tonwell`.
std::filesystem::path PlistFileStore::defaultFolder() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/')
        return std::filesystem::path(xdg) / "tonwell";
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home && home[0] ? home : "/") / ".config" / "tonwell";
}

void PlistFileStore::report(const std::string& message) const {
    errors_(message);
}

// Closing the previously held descriptor here means at most one file stays open per store.
void PlistFileStore::holdLocked(int fd, const Stamp& stamp) const {
    if (heldFd_ >= 0)
        ::close(heldFd_);
    heldFd_ = fd;
    stamp_ = stamp;
    unreadable_ = false;
}

// The modification time is folded into nanoseconds, so 5 s and 7 ns become 5000000007. A change
// within the same second still alters the stamp.
PlistFileStore::Stamp PlistFileStore::stampOf(const struct stat& st) {
    return {true, st.st_dev, st.st_ino, st.st_size,
            static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
}

std::string PlistFileStore::tempPrefix() const {
    return path_.filename().string() + ".tmp-";
}

void PlistFileStore::sweepLeftoversLocked(bool haveFileLock) const {
    if (swept_)
        return;
    auto isLeftover = [prefix = tempPrefix()](const std::filesystem::path& p) {
        auto name = p.filename().string();
        // The six extra characters are those `mkostemp` puts in place of `XXXXXX`, so other files
        // that share the prefix are left alone.
        return name.size() == prefix.size() + 6 && name.starts_with(prefix);
    };
    auto leftovers = [&] {
        std::vector<std::filesystem::path> found;
        std::error_code ec;
        for (std::filesystem::directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec))
            if (isLeftover(it->path()))
                found.push_back(it->path());
        return found;
    };
    // The first scan runs without the file lock, so the lock is taken only when there is something
    // to remove.
    if (leftovers().empty()) {
        swept_ = true;
        return;
    }
    // A writer keeps its temporary file only while it holds the lock, so under the lock every one left is
    // from a write that died before its rename.
    std::optional<FileLock> lock;
    // If the lock cannot be taken, `swept_` stays false and the sweep is tried again on the next
    // refresh.
    if (!haveFileLock) {
        lock.emplace(lockPath_);
        if (!lock->held())
            return;
    }
    for (const auto& path : leftovers())
        if (::unlink(path.c_str()) != 0 && errno != ENOENT)
            report("leftover settings file could not be removed: " + errorText(errno));
    swept_ = true;
}

PlistFileStore::Load PlistFileStore::refreshLocked(bool haveFileLock) const {
    sweepLeftoversLocked(haveFileLock);
    struct stat st {};
    if (::stat(path_.c_str(), &st) != 0) {
        // A missing file that was already missing changes nothing. One that has just disappeared
        // empties the map.
        if (!stamp_.exists)
            return Load::unchanged;
        values_.clear();
        holdLocked(-1, Stamp{});
        return Load::loaded;
    }
    auto now = stampOf(st);
    if (now == stamp_)
        return Load::unchanged;

    int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // The file was removed between `stat` and `open`, which is the same as finding it missing.
        if (errno == ENOENT) {
            values_.clear();
            holdLocked(-1, Stamp{});
            return Load::loaded;
        }
        // Remember the failure for this version of the file so that it is reported once.
        report("settings file could not be opened: " + errorText(errno));
        values_.clear();
        holdLocked(-1, now);
        unreadable_ = true;
        return Load::failed;
    }
    struct stat fst {};
    std::string bytes;
    // The errno reported is from whichever of `fstat` or `read` failed.
    if (::fstat(fd, &fst) != 0 || !readAll(fd, bytes, PlistCodec::Limits{}.maxBytes)) {
        report("settings file could not be read: " + errorText(errno));
        ::close(fd);
        values_.clear();
        holdLocked(-1, now);
        unreadable_ = true;
        return Load::failed;
    }
    // The stamp is taken from the opened descriptor rather than the earlier `stat`, so it
    // describes the bytes actually read even if the file was replaced in between.
    auto opened = stampOf(fst);
    auto decoded = PlistCodec::decode(bytes);
    if (decoded && decoded->asDictionary()) {
        values_ = *decoded->asDictionary();
        holdLocked(fd, opened);
        return Load::loaded;
    }
    values_.clear();
    holdLocked(fd, opened);
    // While it stays in place no write may replace it.
    if (!setAsideLocked(opened, haveFileLock)) {
        unreadable_ = true;
        return Load::failed;
    }
    return Load::loaded;
}

bool PlistFileStore::setAsideLocked(const Stamp& corrupt, bool haveFileLock) const {
    std::optional<FileLock> lock;
    if (!haveFileLock) {
        lock.emplace(lockPath_);
        if (!lock->held()) {
            report("settings file could not be read and could not be locked: " + errorText(lock->error()));
            return false;
        }
    }
    // Another process may have set it aside (or replaced it) meanwhile: move only the file we parsed.
    struct stat st {};
    // Matching device and inode, rather than path alone, ensures that a good file which replaced
    // the corrupt one is never moved.
    if (::stat(path_.c_str(), &st) != 0 || st.st_dev != corrupt.device || st.st_ino != corrupt.inode)
        return true;
    auto base = path_.string() + ".corrupt-" + utcStamp();
    auto aside = base;
    // If two files are set aside within the same second, the names become `base`, `base-2`,
    // `base-3` and so on.
    for (int n = 2; std::filesystem::exists(aside); ++n)
        aside = base + "-" + std::to_string(n);
    if (::rename(path_.c_str(), aside.c_str()) != 0) {
        report("settings file could not be read and could not be kept aside: " + errorText(errno));
        return false;
    }
    report("settings file could not be read, kept aside as " +
           std::filesystem::path(aside).filename().string());
    return true;
}

std::optional<PlistValue> PlistFileStore::object(const std::string& key) const {
    std::lock_guard lock(mutex_);
    refreshLocked(false);
    auto it = values_.find(key);
    if (it == values_.end())
        return std::nullopt;
    // Returns a copy, so the caller's value is unaffected by later refreshes.
    return it->second;
}

bool PlistFileStore::synchronize() {
    std::lock_guard lock(mutex_);
    refreshLocked(false);
    return !unreadable_;
}

void PlistFileStore::set(const std::string& key, PlistValue value) {
    write({{key, std::move(value)}});
}

void PlistFileStore::remove(const std::string& key) {
    write({{key, std::nullopt}});
}

void PlistFileStore::apply(Changes changes) {
    write(std::move(changes));
}

void PlistFileStore::write(Changes changes) {
    // Written as it could be, it would read back as another value.
    for (auto it = changes.begin(); it != changes.end();) {
        // Unrepresentable values are dropped before any lock is taken, and the other changes still
        // proceed.
        if (it->second && !PlistCodec::representable(*it->second)) {
            report("value of \"" + it->first + "\" cannot be stored in a property list, not saved");
            it = changes.erase(it);
        } else {
            ++it;
        }
    }
    if (changes.empty())
        return;
    std::lock_guard guard(mutex_);
    std::error_code ec;
    // A failure here is not reported separately, because the lock file cannot then be opened and
    // that failure is reported instead.
    std::filesystem::create_directories(folder_, ec);
    FileLock lock(lockPath_);
    if (!lock.held()) {
        report("settings file could not be locked: " + errorText(lock.error()));
        return;
    }
    // Never replace a file that exists but could not be read: it may hold the user's settings.
    if (refreshLocked(true) == Load::failed || unreadable_) {
        for (const auto& [key, value] : changes)
            report("settings file is unreadable, change to \"" + key + "\" not saved");
        return;
    }

    bool changed = false;
    for (auto& [key, value] : changes) {
        auto it = values_.find(key);
        if (value) {
            // Setting an equal value, or removing an absent key, counts as no change, and a write
            // where nothing changes leaves the file untouched.
            if (it != values_.end() && it->second == *value)
                continue;
            values_[key] = std::move(*value);
        } else {
            if (it == values_.end())
                continue;
            values_.erase(it);
        }
        changed = true;
    }
    if (!changed)
        return;

    auto bytes = PlistCodec::encode(PlistValue(values_), PlistCodec::Format::xml);
    std::string temp = (folder_ / tempPrefix()).string() + "XXXXXX";
    int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        report("settings file could not be written: " + errorText(errno));
        stamp_ = Stamp{true}; // matches no file: the next read takes what is on disk
        return;
    }
    struct stat st {};
    // `fstat` runs before `rename`, and renaming keeps the inode, so the stamp describes the new
    // file without reading it back.
    if (!writeAll(fd, bytes) || ::fsync(fd) != 0 || ::fstat(fd, &st) != 0 ||
        ::rename(temp.c_str(), path_.c_str()) != 0) {
        report("settings file could not be written: " + errorText(errno));
        ::close(fd);
        ::unlink(temp.c_str());
        stamp_ = Stamp{true};
        return;
    }
    holdLocked(fd, stampOf(st));
    // The rename lives in the folder: sync it too, or a crash can bring back the old file.
    int dir = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0 || ::fsync(dir) != 0)
        report("settings folder could not be synced: " + errorText(errno));
    if (dir >= 0)
        ::close(dir);
}

} // namespace tw::host
