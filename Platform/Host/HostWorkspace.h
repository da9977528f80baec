#pragma once

#include "Platform/Dispatch.h"
#include "Platform/Workspace.h"

#include <QDBusConnection>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QDBusServiceWatcher;
class QObject;

namespace tw::host {

// What Linux offers of the workspace: our own programs. Their running copies are the owners of their bus
// names (the program's bundle identifier), primary and queued, and the copies opened here that have not
// yet taken their name; terminating one is a polite quit request over the bus (DBusApplicationRequests),
// sent to a copy opened here once it has a name. The list is kept from the daemon's owner-change signals
// and the copies' own word that they queued, and never asks the daemon while a caller waits: it is seeded
// once at start, and a new owner is listed once the daemon has told its process. Opening starts a bundle's
// executable with the configuration's arguments; other applications are unknown here. The desktop decides
// on activation, so `activates` and `hides` have no effect.
class HostWorkspace : public Workspace {
public:
    // What the list asks the bus daemon. Each answer comes later on the main thread, or never.
    struct DaemonQuestions {
        // The connections that own the name, the primary owner first, then those queued.
        std::function<void(const std::string& name, std::function<void(std::vector<std::string>)> answer)>
            nameOwners;
        // The process of a connection, or none when the daemon does not know it.
        std::function<void(const std::string& uniqueName,
                           std::function<void(std::optional<unsigned>)> answer)>
            processID;
    };

    // When a running process started (clock ticks after boot), which tells it from a later process given
    // the same id; none when no process runs with the id.
    using ProcessStart = std::function<std::optional<std::uint64_t>(ProcessID)>;

    // `programs`: the bundle identifiers of our own programs. Completions run on `dispatch`. The daemon
    // on `connection` is asked unless `questions` are given; processes are read from /proc unless
    // `processStart` is given.
    HostWorkspace(Dispatch& dispatch, std::vector<std::string> programs,
                  QDBusConnection connection = QDBusConnection::sessionBus(), DaemonQuestions questions = {},
                  ProcessStart processStart = {});
    ~HostWorkspace() override;
    HostWorkspace(const HostWorkspace&) = delete;
    HostWorkspace& operator=(const HostWorkspace&) = delete;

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
    // One owner of a program's name, or a copy opened here without a name yet (empty `busName`); `app` is
    // none while the owner's process is asked.
    struct Copy {
        std::string program;
        std::string busName;
        std::optional<RunningApplication> app;
        // Opened here: when its process started, so that a later process given its id is not taken for it.
        std::optional<std::uint64_t> started = std::nullopt;
        // Asked to quit before it had a name: the request goes out once it has one.
        bool quitAsked = false;
    };
    void ownerChanged(const std::string& name, const std::string& oldOwner, const std::string& newOwner);
    // Asks the daemon for the name's owners, queued ones included, and learns them.
    void askOwners(const std::string& program);
    void learn(const std::string& program, const std::string& busName);
    void forget(const std::string& program, const std::string& busName);
    void processAnswered(const std::string& program, const std::string& busName, std::optional<unsigned> pid);
    // Copies opened here whose process ended before they took a name.
    void forgetEndedOpenings();
    // Whether the copy is listed: its process is known and, while it has no name, still runs.
    bool listed(const Copy& copy) const;
    const Copy* copyOf(ProcessID pid) const;

    Dispatch& dispatch_;
    std::vector<std::string> programs_;
    QDBusConnection connection_;
    DaemonQuestions questions_;
    ProcessStart processStart_;
    std::unique_ptr<QDBusServiceWatcher> watcher_;
    // Hears copies that queued for a name.
    std::unique_ptr<QObject> queuedListener_;
    std::vector<Copy> copies_; // in the order they were seen
    LifetimeToken token_;
};

} // namespace tw::host
