/*
 * Local file operations that return a readable message on failure and no message on success.
 * Existence looks at a link itself rather than its target, trashing goes through Qt's
 * QFile::moveToTrash, and copying walks folders recursively.
 */
#include "HostFileManager.h"

#include <QFile>
#include <system_error>

namespace tw::host {

namespace {
// Only the last path component is shown, between curly quotes.
std::string quoted(const std::filesystem::path& path) {
    return "\u201c" + path.filename().string() + "\u201d";
}
} // namespace

bool HostFileManager::fileExists(const std::filesystem::path& path) const {
    std::error_code ec;
    // symlink_status does not follow links, so a dangling link counts as existing; any error
    // counts as absent.
    return std::filesystem::symlink_status(path, ec).type() != std::filesystem::file_type::not_found && !ec;
}

std::optional<std::string> HostFileManager::trashItem(const std::filesystem::path& path) {
    if (!fileExists(path))
        return "The file " + quoted(path) +
               " couldn\u2019t be moved to the Trash because there is no such file.";
    QFile file(QString::fromStdString(path.string()));
    if (!file.moveToTrash())
        return quoted(path) + " couldn\u2019t be moved to the Trash: " + file.errorString().toStdString();
    return std::nullopt;
}

std::optional<std::string> HostFileManager::copyItem(const std::filesystem::path& source,
                                                     const std::filesystem::path& destination) {
    if (!fileExists(source))
        return "The file " + quoted(source) + " couldn\u2019t be opened because there is no such file.";
    // An existing destination is never overwritten, even when it is only a dangling link.
    if (fileExists(destination))
        return quoted(source) + " couldn\u2019t be copied because an item named " + quoted(destination) +
               " already exists.";
    std::error_code ec;
    // copy_symlinks copies links as links, not the files they point to.
    std::filesystem::copy(
        source, destination,
        std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks, ec);
    if (ec)
        return quoted(source) + " couldn\u2019t be copied: " + ec.message();
    return std::nullopt;
}

} // namespace tw::host
