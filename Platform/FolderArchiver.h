#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace tw {

// Zip archives of folders, as "ditto -c -k --keepParent" makes them: the folder itself is the archive's
// top entry, holding everything below it.
class FolderArchiver {
public:
    virtual ~FolderArchiver() = default;
    // Writes `zip` from `folder`, blocking until done. Returns none on success, else the error's
    // description; on failure nothing is left at `zip`.
    virtual std::optional<std::string> zipFolder(const std::filesystem::path& folder,
                                                 const std::filesystem::path& zip) = 0;
};

} // namespace tw
