/*
 * Zips a folder by first listing it, then adding each listed entry to a libzip archive that is
 * written out only on close. The listing puts the folder's own entry first and the rest sorted by
 * name, so each folder's entry precedes those inside it.
 */
#include "Platform/Host/Network/ZipFolderArchiver.h"

#include <algorithm>
#include <system_error>
#include <vector>
#include <zip.h>

namespace fs = std::filesystem;

namespace tw::host {

namespace {

// The entries below `folder`, each as its path relative to the folder's parent, sorted.
struct Entry {
    fs::path path;
    std::string name;
    bool directory;
};

std::optional<std::string> listEntries(const fs::path& folder, std::vector<Entry>& out) {
    std::error_code ec;
    fs::path parent = folder.parent_path();
    // Names start with the folder's own name, e.g. folder /tmp/X gives "X/" and "X/sub/file".
    out.push_back({folder, folder.filename().string() + "/", true});
    fs::recursive_directory_iterator it(folder, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        // symlink_status looks at a link itself, so links are neither followed nor listed.
        auto status = it->symlink_status(ec);
        if (ec)
            break;
        std::string name = it->path().lexically_relative(parent).generic_string();
        if (fs::is_directory(status))
            out.push_back({it->path(), name + "/", true});
        else if (fs::is_regular_file(status))
            out.push_back({it->path(), name, false});
    }
    if (ec)
        return ec.message();
    // The sort skips the first entry so that the folder's own entry stays first.
    std::sort(out.begin() + 1, out.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
    return std::nullopt;
}

} // namespace

std::optional<std::string> ZipFolderArchiver::zipFolder(const fs::path& folder, const fs::path& zip) {
    std::error_code ec;
    if (!fs::is_directory(folder, ec))
        return "not a folder: " + folder.string();
    std::vector<Entry> entries;
    if (auto error = listEntries(folder, entries))
        return error;

    int code = 0;
    zip_t* archive = zip_open(zip.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!archive) {
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        std::string text = zip_error_strerror(&error);
        zip_error_fini(&error);
        return text;
    }
    auto fail = [archive] {
        std::string text = zip_strerror(archive);
        // Writes nothing: libzip only replaces the destination when the archive is closed.
        zip_discard(archive);
        return text;
    };
    for (const auto& entry : entries) {
        if (entry.directory) {
            if (zip_dir_add(archive, entry.name.c_str(), ZIP_FL_ENC_UTF_8) < 0)
                return fail();
            continue;
        }
        // The file's contents are read when the archive is closed, so a file that vanishes in
        // between fails at zip_close.
        zip_source_t* source = zip_source_file(archive, entry.path.c_str(), 0, 0);
        if (!source)
            return fail();
        if (zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_UTF_8) < 0) {
            // libzip takes a source only when adding it succeeds, so a refused source is freed
            // here.
            zip_source_free(source);
            return fail();
        }
    }
    if (zip_close(archive) < 0)
        return fail();
    return std::nullopt;
}

} // namespace tw::host
