#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace tw {

// Items on disk (files and folders with everything in them). Main thread; each call blocks until done.
// The operations that change something give none on success, else the error's description.
class FileManager {
public:
    virtual ~FileManager() = default;
    // True when any item, even a dangling link, is at `path`.
    virtual bool fileExists(const std::filesystem::path& path) const = 0;
    // Moves the item to the user's Trash.
    virtual std::optional<std::string> trashItem(const std::filesystem::path& path) = 0;
    // Copies the item to `destination`, which must not exist yet. A failure may leave part of the copy.
    virtual std::optional<std::string> copyItem(const std::filesystem::path& source,
                                                const std::filesystem::path& destination) = 0;
};

} // namespace tw
