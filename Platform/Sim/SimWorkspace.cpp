#include "SimWorkspace.h"

#include <algorithm>

namespace tw::sim {

std::optional<RunningApplication> SimWorkspace::runningApplication(ProcessID pid) const {
    for (const auto& app : running_)
        if (app.pid == pid)
            return app;
    return std::nullopt;
}

std::optional<std::filesystem::path>
SimWorkspace::urlForApplication(const std::string& bundleIdentifier) const {
    if (auto* app = installed(bundleIdentifier))
        return app->path;
    return std::nullopt;
}

std::optional<std::filesystem::path> SimWorkspace::iconForFile(const std::filesystem::path& path) const {
    for (const auto& [id, app] : installed_)
        if (app.path == path)
            return app.iconPath;
    return std::nullopt;
}

void SimWorkspace::install(InstalledApp app) {
    installed_[app.bundleIdentifier] = std::move(app);
}

const SimWorkspace::InstalledApp* SimWorkspace::installed(const std::string& bundleIdentifier) const {
    auto it = installed_.find(bundleIdentifier);
    return it == installed_.end() ? nullptr : &it->second;
}

std::vector<SimWorkspace::InstalledApp> SimWorkspace::installedApps() const {
    std::vector<InstalledApp> out;
    for (const auto& [id, app] : installed_)
        out.push_back(app);
    return out;
}

void SimWorkspace::addRunning(RunningApplication app) {
    removeRunning(app.pid);
    running_.push_back(std::move(app));
}

void SimWorkspace::removeRunning(ProcessID pid) {
    std::erase_if(running_, [&](const RunningApplication& app) { return app.pid == pid; });
}

} // namespace tw::sim
