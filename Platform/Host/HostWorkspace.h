#pragma once

#include "Platform/Dispatch.h"
#include "Platform/Workspace.h"

#include <QDBusConnection>
#include <string>
#include <vector>

namespace tw::host {

// What Linux offers of the workspace: our own programs. Their running copies are the owners of their bus
// names (the program's bundle identifier), primary and queued; terminating one is a polite quit request
// over the bus (DBusApplicationRequests). Opening starts a bundle's executable with the configuration's
// arguments; other applications are unknown here. The desktop decides on activation, so `activates` and
// `hides` have no effect.
class HostWorkspace : public Workspace {
public:
    // `programs`: the bundle identifiers of our own programs. Completions run on `dispatch`.
    HostWorkspace(Dispatch& dispatch, std::vector<std::string> programs,
                  QDBusConnection connection = QDBusConnection::sessionBus());

    using Workspace::runningApplications;
    std::vector<RunningApplication> runningApplications() const override;
    std::optional<RunningApplication> runningApplication(ProcessID pid) const override;
    std::optional<std::filesystem::path> urlForApplication(const std::string&) const override {
        return std::nullopt;
    }
    std::optional<std::filesystem::path> iconForFile(const std::filesystem::path&) const override {
        return std::nullopt;
    }
    void openApplication(const std::filesystem::path& url, const OpenConfiguration& configuration,
                         OpenCompletion completion) override;
    bool terminate(const RunningApplication& app) override;
    // Hands the address to the desktop's opener, xdg-open.
    void openURL(const std::string& url) override;
    // Asks the desktop's file manager over the session bus; without one nothing happens.
    void activateFileViewerSelecting(const std::vector<std::filesystem::path>& urls) override;

private:
    struct Copy {
        std::string busName;
        RunningApplication app;
    };
    std::vector<Copy> copies() const;

    Dispatch& dispatch_;
    std::vector<std::string> programs_;
    QDBusConnection connection_;
};

} // namespace tw::host
