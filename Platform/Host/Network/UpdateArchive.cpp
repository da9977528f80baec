/*
 * Carries out the install steps on bytes and paths given by the caller: Ed25519 verification
 * through libcrypto, unpacking an in-memory zip through libzip with checks on names, kinds and
 * sizes, swapping folders by rename, and making a private folder. Each step returns a reason
 * string or none instead of throwing. The small deleter types tie each library handle's release to
 * scope, so early returns free what they own.
 */
#include "UpdateArchive.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <openssl/evp.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

namespace tw::host::UpdateArchive {

namespace {

std::string systemError(const std::string& what, int error) {
    return what + ": " + std::strerror(error);
}

struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct ContextFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
struct ZipClose {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct ZipFileClose {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};
struct FdClose {
    int fd;
    ~FdClose() {
        if (fd >= 0)
            ::close(fd);
    }
};

// Why `name` may not be unpacked under `topFolder`, or none.
std::optional<std::string> refusedName(std::string_view name, const std::string& topFolder) {
    if (name.empty())
        return "an entry has no name";
    if (name.front() == '/')
        return "absolute path " + std::string(name);
    if (name.find('\\') != std::string_view::npos)
        return "backslash in " + std::string(name);
    // A trailing slash marks a folder entry; dropping it lets the last component be checked like
    // any other, e.g. "A/b/" is checked as "A" then "b".
    bool isFolder = name.back() == '/';
    std::string_view rest = isFolder ? name.substr(0, name.size() - 1) : name;
    bool first = true;
    while (true) {
        auto slash = rest.find('/');
        auto part = rest.substr(0, slash);
        if (part.empty() || part == "." || part == "..")
            return "path component \"" + std::string(part) + "\" in " + std::string(name);
        // Only the first component is compared, so every entry, folder entries included, must sit
        // under the one top folder, e.g. "B/x" is refused when topFolder is "A".
        if (first && part != topFolder)
            return "entry outside " + topFolder + ": " + std::string(name);
        first = false;
        if (slash == std::string_view::npos)
            break;
        rest = rest.substr(slash + 1);
    }
    return std::nullopt;
}

std::optional<std::string> writeEntry(zip_t* archive, zip_uint64_t index, const std::filesystem::path& path,
                                      mode_t mode, zip_uint64_t size) {
    std::unique_ptr<zip_file_t, ZipFileClose> entry(zip_fopen_index(archive, index, 0));
    if (!entry)
        return std::string("unreadable entry: ") + zip_strerror(archive);
    // O_EXCL refuses a file already at the path, so nothing is overwritten, and O_NOFOLLOW refuses
    // a link at the last component.
    FdClose out{::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode)};
    if (out.fd < 0)
        return systemError(path.string(), errno);
    char buffer[64 * 1024];
    zip_uint64_t total = 0;
    while (true) {
        zip_int64_t n = zip_fread(entry.get(), buffer, sizeof buffer);
        if (n < 0)
            return "corrupt entry " + path.filename().string() + ": " + zip_file_strerror(entry.get());
        if (n == 0)
            break;
        total += static_cast<zip_uint64_t>(n);
        // The size from the archive's directory caps what is written, so an entry cannot grow past
        // what the unpacked total was charged for.
        if (total > size)
            return "entry longer than it says: " + path.filename().string();
        for (zip_int64_t done = 0; done < n;) {
            ssize_t w = ::write(out.fd, buffer + done, static_cast<std::size_t>(n - done));
            if (w < 0 && errno != EINTR)
                return systemError(path.string(), errno);
            done += std::max<ssize_t>(w, 0);
        }
    }
    if (total != size)
        return "truncated entry " + path.filename().string();
    // The umask must not decide what runs.
    if (::fchmod(out.fd, mode) != 0)
        return systemError(path.string(), errno);
    return std::nullopt;
}

} // namespace

bool verify(std::string_view archive, std::string_view signature,
            const UpdateConfiguration::PublicKey& publicKey) {
    if (signature.size() != 64)
        return false;
    std::unique_ptr<EVP_PKEY, KeyFree> key(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, publicKey.data(), publicKey.size()));
    std::unique_ptr<EVP_MD_CTX, ContextFree> context(EVP_MD_CTX_new());
    if (!key || !context)
        return false;
    // Ed25519 signs the whole message with no separate digest, hence the null digest type. Only a
    // result of exactly 1 counts as valid.
    return EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) == 1 &&
           EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.data()),
                            signature.size(), reinterpret_cast<const unsigned char*>(archive.data()),
                            archive.size()) == 1;
}

std::optional<std::string> unpack(std::string_view bytes, const std::filesystem::path& into,
                                  const std::string& topFolder) {
    zip_error_t error;
    zip_error_init(&error);
    // libzip reads `bytes` in place and, with the last argument 0, never frees it. The archive is
    // discarded before this function returns.
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    if (!source) {
        zip_error_fini(&error);
        return std::string("not a zip archive");
    }
    std::unique_ptr<zip_t, ZipClose> archive(
        zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error));
    if (!archive) {
        std::string why = zip_error_strerror(&error);
        // A source that failed to open is still the caller's to free; once opened, it belongs to
        // the archive.
        zip_source_free(source);
        zip_error_fini(&error);
        return "not a zip archive: " + why;
    }
    zip_error_fini(&error);

    zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    if (count <= 0)
        return std::string("empty archive");
    std::uint64_t unpacked = 0;
    std::set<std::string> seen;
    for (zip_uint64_t i = 0; i < static_cast<zip_uint64_t>(count); ++i) {
        zip_stat_t stat;
        if (zip_stat_index(archive.get(), i, 0, &stat) != 0 || !(stat.valid & ZIP_STAT_NAME) ||
            !(stat.valid & ZIP_STAT_SIZE))
            return std::string("unreadable entry: ") + zip_strerror(archive.get());
        std::string name = stat.name;
        if (auto why = refusedName(name, topFolder))
            return why;
        bool isFolder = name.back() == '/';
        // The key drops the folder slash, so "A/b" and "A/b/" count as the same entry and the
        // second is refused.
        std::string key = isFolder ? name.substr(0, name.size() - 1) : name;
        if (!seen.insert(key).second)
            return "duplicate entry " + key;

        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        // A Unix-made entry carries st_mode in the high 16 bits of its attributes, e.g. 0x81ED0000
        // >> 16 is 0100755, a regular executable file. Any other system yields 0, which passes the
        // link test and unpacks as 0644.
        zip_file_get_external_attributes(archive.get(), i, 0, &system, &attributes);
        mode_t unixMode = system == ZIP_OPSYS_UNIX ? static_cast<mode_t>(attributes >> 16) : 0;
        if (S_ISLNK(unixMode))
            return "symbolic link " + name;

        auto path = into / key;
        std::error_code ec;
        std::filesystem::create_directories(isFolder ? path : path.parent_path(), ec);
        if (ec)
            return path.string() + ": " + ec.message();
        if (isFolder)
            continue;
        // The total is charged before writing, so the limit trips on the entry that would cross
        // it, e.g. entries of 600 MiB and 500 MiB fail at the second with none of it written.
        unpacked += stat.size;
        if (unpacked > maxUnpackedBytes)
            return std::string("archive unpacks to more than the limit");
        if (auto why = writeEntry(archive.get(), i, path, (unixMode & 0111) ? 0755 : 0644, stat.size))
            return why;
    }
    return std::nullopt;
}

std::optional<std::string> replace(const std::filesystem::path& target, const std::filesystem::path& staged) {
    // RENAME_EXCHANGE swaps both names atomically, so the target path always names a complete
    // copy.
    if (::renameat2(AT_FDCWD, staged.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0)
        return std::nullopt;
    // EINVAL or ENOSYS means the exchange is unavailable here; any other error returns with
    // nothing moved.
    if (errno != EINVAL && errno != ENOSYS)
        return systemError("replacing " + target.string(), errno);
    // A file system without the exchange: move the old copy aside, then the new one in.
    auto aside = staged.parent_path() / (".previous-" + target.filename().string());
    if (std::rename(target.c_str(), aside.c_str()) != 0)
        return systemError("moving " + target.string() + " aside", errno);
    if (std::rename(staged.c_str(), target.c_str()) != 0) {
        int error = errno;
        std::rename(aside.c_str(), target.c_str());
        return systemError("moving the new copy to " + target.string(), error);
    }
    // Leaves the old copy at `staged`, as the exchange does, so the caller cleans up the same way
    // in both cases.
    std::rename(aside.c_str(), staged.c_str());
    return std::nullopt;
}

std::optional<std::string> makePrivateFolder(const std::filesystem::path& folder) {
    std::error_code ec;
    std::filesystem::create_directories(folder.parent_path(), ec);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return systemError(folder.string(), errno);
    // Opening with O_NOFOLLOW and O_DIRECTORY refuses a link or a non-folder, and testing through
    // the descriptor checks the folder actually opened.
    FdClose fd{::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)};
    struct stat info;
    if (fd.fd < 0 || ::fstat(fd.fd, &info) != 0)
        return systemError(folder.string(), errno);
    if (info.st_uid != ::geteuid())
        return folder.string() + " belongs to another user";
    // Only permission bits are compared, e.g. 0755 is tightened to 0700.
    if ((info.st_mode & 0777) != 0700 && ::fchmod(fd.fd, 0700) != 0)
        return systemError(folder.string(), errno);
    return std::nullopt;
}

} // namespace tw::host::UpdateArchive
