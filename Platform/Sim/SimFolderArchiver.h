#pragma once

#include "Platform/FolderArchiver.h"

#include <deque>
#include <vector>

namespace tw::sim {

// The simulated Mac's archiving tool: it writes archives with the archiver it is given (the real one; the
// files are real files) and records each call. A test can make the next runs fail as the tool does when
// it exits with an error: nothing is written.
class SimFolderArchiver : public FolderArchiver {
public:
    explicit SimFolderArchiver(FolderArchiver& writer) : writer_(writer) {}

    std::optional<std::string> zipFolder(const std::filesystem::path& folder,
                                         const std::filesystem::path& zip) override {
        calls_.push_back({folder, zip});
        if (!failures_.empty()) {
            std::string error = std::move(failures_.front());
            failures_.pop_front();
            return error;
        }
        return writer_.zipFolder(folder, zip);
    }

    // --- Steering face ---
    // The next run fails with this description and writes nothing.
    void failNext(std::string error) { failures_.push_back(std::move(error)); }

    // --- Record face ---
    struct Call {
        std::filesystem::path folder;
        std::filesystem::path zip;
        bool operator==(const Call&) const = default;
    };
    const std::vector<Call>& calls() const { return calls_; }

private:
    FolderArchiver& writer_;
    std::deque<std::string> failures_;
    std::vector<Call> calls_;
};

} // namespace tw::sim
