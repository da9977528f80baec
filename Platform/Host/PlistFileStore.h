#pragma once

#include "Platform/ErrorSink.h"
#include "Platform/Store.h"

#include <filesystem>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <sys/types.h>

namespace tw::host {

// A defaults domain kept in `<folder>/<domain>.plist` (XML property list). Any number of stores, in this
// process or others, may share the file:
// - reads are served from memory, re-read first when the file on disk changed (device, inode, size and
//   modification time; the last file read is held open so that its inode number cannot be reused);
// - every write takes an exclusive flock on `<domain>.plist.lock`, re-reads a changed file, applies the
//   changes of that write and replaces the file atomically (temporary file `<domain>.plist.tmp-XXXXXX`,
//   fsync, rename, fsync of the folder), so writers of different keys never lose each other's values;
// - temporary files left by a write that died before its rename are removed on first use, under the lock;
// - a file that cannot be read as a dictionary, or exceeds the property-list limits (size, nesting,
//   expanded objects), is renamed to `<domain>.plist.corrupt-<UTC time>` (never
//   deleted), the domain reads as empty and one line goes to the error sink.
// Thread-safe.
class PlistFileStore : public Store {
public:
    PlistFileStore(std::filesystem::path folder, std::string domain, ErrorSink errors = {});
    ~PlistFileStore() override;

    // "$XDG_CONFIG_HOME/tonwell", else "$HOME/.config/tonwell".
    static std::filesystem::path defaultFolder();

    std::optional<PlistValue> object(const std::string& key) const override;
    void set(const std::string& key, PlistValue value) override;
    void remove(const std::string& key) override;
    // All of them in one replacement of the file.
    void apply(Changes changes) override;
    // Writes are never pending; this picks up the file as it is now. False when it could not be read.
    bool synchronize() override;

    const std::filesystem::path& path() const { return path_; }

private:
    struct Stamp {
        bool exists = false;
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        std::int64_t mtimeNs = 0;
        bool operator==(const Stamp&) const = default;
    };
    enum class Load { unchanged, loaded, failed };

    Load refreshLocked(bool haveFileLock) const;
    // False when the unreadable file stays in place.
    bool setAsideLocked(const Stamp& corrupt, bool haveFileLock) const;
    static Stamp stampOf(const struct stat& st);
    void write(Changes changes);
    void holdLocked(int fd, const Stamp& stamp) const;
    void report(const std::string& message) const;
    std::string tempPrefix() const;
    void sweepLeftoversLocked(bool haveFileLock) const;

    std::filesystem::path folder_;
    std::filesystem::path path_;
    std::filesystem::path lockPath_;
    ErrorSink errors_;

    mutable std::mutex mutex_;
    mutable std::map<std::string, PlistValue> values_;
    mutable Stamp stamp_;
    mutable int heldFd_ = -1;
    mutable bool swept_ = false;
    mutable bool unreadable_ = false; // the file exists but could not be opened or read
};

} // namespace tw::host
