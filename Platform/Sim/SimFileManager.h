#pragma once

#include "Platform/FileManager.h"

#include <set>
#include <vector>

namespace tw::sim {

// The simulated Mac's disk as a set of item paths; a folder exists while anything lies in it. The Trash
// and copies can be made to fail, and a failing copy leaves its empty destination folder behind.
class SimFileManager : public FileManager {
public:
    static constexpr const char* trashFolder = "/Users/me/.Trash";

    bool fileExists(const std::filesystem::path& path) const override;
    std::optional<std::string> trashItem(const std::filesystem::path& path) override;
    std::optional<std::string> copyItem(const std::filesystem::path& source,
                                        const std::filesystem::path& destination) override;

    // Steering face.
    void addItem(const std::filesystem::path& path) { items_.insert(path.lexically_normal()); }
    // The Trash refuses items (as on a read-only volume), or copies fail, with this description.
    void refuseTrash(std::optional<std::string> error) { trashError_ = std::move(error); }
    void failCopies(std::optional<std::string> error) { copyError_ = std::move(error); }

    // Record face.
    struct Call {
        enum class Kind { trash, copy };
        Kind kind;
        std::filesystem::path path;
        std::filesystem::path destination; // copies only
        std::optional<std::string> error;
    };
    const std::vector<Call>& calls() const { return calls_; }
    // Every item at or below `path`.
    std::vector<std::filesystem::path> items(const std::filesystem::path& path) const;

private:
    std::optional<std::string> record(Call call);

    std::set<std::filesystem::path> items_;
    std::optional<std::string> trashError_;
    std::optional<std::string> copyError_;
    std::vector<Call> calls_;
};

} // namespace tw::sim
