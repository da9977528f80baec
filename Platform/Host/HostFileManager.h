#pragma once

#include "Platform/FileManager.h"

namespace tw::host {

// Files on the local disk; the Trash is the desktop's (the freedesktop.org trash the file managers share).
class HostFileManager : public FileManager {
public:
    bool fileExists(const std::filesystem::path& path) const override;
    std::optional<std::string> trashItem(const std::filesystem::path& path) override;
    // Links are copied as links, and files keep their permissions.
    std::optional<std::string> copyItem(const std::filesystem::path& source,
                                        const std::filesystem::path& destination) override;
};

} // namespace tw::host
