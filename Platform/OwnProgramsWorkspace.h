#pragma once

#include "Platform/Workspace.h"

#include <filesystem>
#include <string>
#include <vector>

namespace tw {

// The workspace of an agent that runs on the simulated Mac: our own programs are real processes of this
// machine, every other application belongs to the simulated Mac. Each question goes to the workspace that
// can answer it. Main thread only, as both parts.
class OwnProgramsWorkspace : public Workspace {
public:
    // `own` knows our programs: those with one of `identifiers`, and every bundle inside `bundle` (the
    // agent's, which holds the settings program). `others` knows the rest. Both must outlive this.
    OwnProgramsWorkspace(Workspace& own, Workspace& others, std::vector<std::string> identifiers,
                         std::filesystem::path bundle);

    using Workspace::runningApplications;
    // The simulated Mac's applications first, then our programs.
    std::vector<RunningApplication> runningApplications() const override;
    // The simulated Mac's first: its process ids are the ones its audio system reports.
    std::optional<RunningApplication> runningApplication(ProcessID pid) const override;
    std::optional<std::filesystem::path>
    urlForApplication(const std::string& bundleIdentifier) const override;
    std::optional<std::filesystem::path> iconForFile(const std::filesystem::path& path) const override;
    void openApplication(const std::filesystem::path& url, const OpenConfiguration& configuration,
                         OpenCompletion completion) override;
    bool terminate(const RunningApplication& app) override;
    // Files the agent saves are on this machine's disk.
    void activateFileViewerSelecting(const std::vector<std::filesystem::path>& urls) override;
    // The addresses the agent opens are the simulated Mac's settings pages.
    void openURL(const std::string& url) override;

private:
    bool ours(const std::optional<std::string>& bundleIdentifier) const;
    bool inBundle(const std::filesystem::path& path) const;

    Workspace& own_;
    Workspace& others_;
    std::vector<std::string> identifiers_;
    std::filesystem::path bundle_;
};

} // namespace tw
