#pragma once

#include "Platform/FolderArchiver.h"

namespace tw::host {

// Folder archives written with libzip: a directory entry for the folder and each folder below it, then
// every regular file, deflated, names in UTF-8 and in a stable (sorted) order. Other kinds of entries
// (links, sockets) are left out.
class ZipFolderArchiver : public FolderArchiver {
public:
    std::optional<std::string> zipFolder(const std::filesystem::path& folder,
                                         const std::filesystem::path& zip) override;
};

} // namespace tw::host
