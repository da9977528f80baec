/*
 * Splits each workspace question between two workspaces by whether it concerns our programs. A
 * bundle identifier from the given list decides running-app queries, application lookups and
 * termination, while a path inside the agent's bundle decides icons and launching. Each side's
 * list is filtered by the same test, so a process reported by the wrong side is dropped rather
 * than listed twice. File-viewer requests always go to the own workspace and address opening to
 * the other one.
 */
#include "OwnProgramsWorkspace.h"

#include <algorithm>

namespace tw {

OwnProgramsWorkspace::OwnProgramsWorkspace(Workspace& own, Workspace& others,
                                           std::vector<std::string> identifiers, std::filesystem::path bundle)
    : own_(own), others_(others), identifiers_(std::move(identifiers)), bundle_(bundle.lexically_normal()) {}

bool OwnProgramsWorkspace::ours(const std::optional<std::string>& bundleIdentifier) const {
    return bundleIdentifier &&
           std::find(identifiers_.begin(), identifiers_.end(), *bundleIdentifier) != identifiers_.end();
}

bool OwnProgramsWorkspace::inBundle(const std::filesystem::path& path) const {
    // Component by component, so that "/Apps/Tonwell.app2" is not inside "/Apps/Tonwell.app".
    auto normal = path.lexically_normal();
    // With bundle_ "/Apps/Tonwell.app", the path "/Apps/Tonwell.app/Contents/x" matches every
    // bundle component, so end reaches bundle_.end(); "/Apps/Tonwell.app2" differs at the last
    // one. An empty bundle_ would match any path, hence the empty check.
    auto [end, _] = std::mismatch(bundle_.begin(), bundle_.end(), normal.begin(), normal.end());
    return !bundle_.empty() && end == bundle_.end();
}

std::vector<RunningApplication> OwnProgramsWorkspace::runningApplications() const {
    std::vector<RunningApplication> apps;
    // Ours-ness is checked on both sides: an app of ours reported by others_, or a foreign one
    // reported by own_, is skipped.
    for (auto& app : others_.runningApplications())
        if (!ours(app.bundleIdentifier))
            apps.push_back(std::move(app));
    for (auto& app : own_.runningApplications())
        if (ours(app.bundleIdentifier))
            apps.push_back(std::move(app));
    return apps;
}

std::optional<RunningApplication> OwnProgramsWorkspace::runningApplication(ProcessID pid) const {
    // A pid the simulated side knows but that carries one of our identifiers falls through to own_
    // instead of being returned.
    if (auto app = others_.runningApplication(pid); app && !ours(app->bundleIdentifier))
        return app;
    if (auto app = own_.runningApplication(pid); app && ours(app->bundleIdentifier))
        return app;
    return std::nullopt;
}

std::optional<std::filesystem::path>
OwnProgramsWorkspace::urlForApplication(const std::string& bundleIdentifier) const {
    return ours(bundleIdentifier) ? own_.urlForApplication(bundleIdentifier)
                                  : others_.urlForApplication(bundleIdentifier);
}

std::optional<std::filesystem::path>
OwnProgramsWorkspace::iconForFile(const std::filesystem::path& path) const {
    return inBundle(path) ? own_.iconForFile(path) : others_.iconForFile(path);
}

void OwnProgramsWorkspace::openApplication(const std::filesystem::path& url,
                                           const OpenConfiguration& configuration,
                                           OpenCompletion completion) {
    (inBundle(url) ? own_ : others_).openApplication(url, configuration, std::move(completion));
}

bool OwnProgramsWorkspace::terminate(const RunningApplication& app) {
    return (ours(app.bundleIdentifier) ? own_ : others_).terminate(app);
}

void OwnProgramsWorkspace::activateFileViewerSelecting(const std::vector<std::filesystem::path>& urls) {
    own_.activateFileViewerSelecting(urls);
}

void OwnProgramsWorkspace::openURL(const std::string& url) {
    others_.openURL(url);
}

} // namespace tw
