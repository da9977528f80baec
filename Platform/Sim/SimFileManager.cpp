/*
 * Models a disk as a sorted set of normalized item paths, where a folder is present only while
 * some item lies under it. items finds everything at or below a path by matching whole components,
 * and the other operations build on it. Trash and copy first settle their error, then either
 * record it or move or add items; record logs each call with its outcome.
 */
#include "SimFileManager.h"

#include <algorithm>

namespace tw::sim {

namespace {
bool isWithin(const std::filesystem::path& item, const std::filesystem::path& folder) {
    // Compares whole components: folder /a/b holds /a/b and /a/b/c but not /a/bc.
    auto [end, rest] = std::mismatch(folder.begin(), folder.end(), item.begin(), item.end());
    return end == folder.end();
}

std::string quoted(const std::filesystem::path& path) {
    return "\u201c" + path.filename().string() + "\u201d";
}
} // namespace

std::vector<std::filesystem::path> SimFileManager::items(const std::filesystem::path& path) const {
    std::vector<std::filesystem::path> found;
    auto folder = path.lexically_normal();
    for (const auto& item : items_)
        if (isWithin(item, folder))
            found.push_back(item);
    return found;
}

bool SimFileManager::fileExists(const std::filesystem::path& path) const {
    return !items(path).empty();
}

std::optional<std::string> SimFileManager::record(Call call) {
    calls_.push_back(call);
    return call.error;
}

std::optional<std::string> SimFileManager::trashItem(const std::filesystem::path& path) {
    // A refusal set by refuseTrash wins over the missing-item check.
    Call call{Call::Kind::trash, path, {}, trashError_};
    auto moving = items(path);
    if (!call.error && moving.empty())
        call.error = "The file " + quoted(path) + " couldn\u2019t be opened because there is no such file.";
    if (call.error)
        return record(call);
    auto folder = path.lexically_normal();
    // Example: trashing /x/Docs that holds /x/Docs/a.txt moves it to trashFolder/Docs/a.txt; a
    // later trashed item with the same name lands in that same folder.
    auto destination = std::filesystem::path(trashFolder) / folder.filename();
    for (const auto& item : moving) {
        items_.erase(item);
        items_.insert(destination / item.lexically_relative(folder));
    }
    return record(call);
}

std::optional<std::string> SimFileManager::copyItem(const std::filesystem::path& source,
                                                    const std::filesystem::path& destination) {
    Call call{Call::Kind::copy, source, destination, std::nullopt};
    auto from = source.lexically_normal();
    auto to = destination.lexically_normal();
    auto copying = items(from);
    // A missing source is reported first, then an existing destination, and only then the failure
    // set by failCopies.
    if (copying.empty())
        call.error = "The file " + quoted(from) + " couldn\u2019t be opened because there is no such file.";
    else if (fileExists(to))
        call.error = quoted(from) + " couldn\u2019t be copied to " + quoted(to.parent_path()) +
                     " because an item with the same name already exists.";
    else if (copyError_) {
        // The failed copy still leaves `to` as an item, so a retry to the same destination then
        // gets the same-name error.
        items_.insert(to);
        call.error = copyError_;
    }
    if (call.error)
        return record(call);
    for (const auto& item : copying)
        items_.insert(to / item.lexically_relative(from));
    return record(call);
}

} // namespace tw::sim
