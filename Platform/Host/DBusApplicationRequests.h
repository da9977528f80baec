#pragma once

#include "Platform/ErrorSink.h"

#include <QDBusConnection>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tw::host {

namespace detail {
class ApplicationReceiver;
}

// What the desktop asks of a running program of ours over the session bus: quit (the counterpart of a
// user's Quit command, never a signal sent to a process found by name) and reopen (the user started the
// program again while it runs).
//
// Wire form, on path "/com/marbleford/tonwell/application", interface "com.marbleford.tonwell.Application":
// the method `Quit` (no arguments, no reply) and the method `Reopen` (no arguments, an empty reply once
// received). A request counts only when the bus daemon says that its caller runs as the same Unix user as
// this process; the daemon is asked without blocking. A copy that queues for its program's name says so
// with the signal `Queued` (the name, a string), since the daemon announces only a change of the name's
// primary owner.
class DBusApplicationRequests {
public:
    using UidLookup = std::function<void(const std::string& uniqueName,
                                         std::function<void(std::optional<unsigned>)> answer)>;

    static constexpr const char* path = "/com/marbleford/tonwell/application";
    static constexpr const char* interface = "com.marbleford.tonwell.Application";

    // Answers requests on `connection` by calling `quit` on the thread that made this object (the main
    // thread). `uidLookup` asks the bus daemon when none is given.
    DBusApplicationRequests(QDBusConnection connection, std::function<void()> quit, ErrorSink errors = {},
                            UidLookup uidLookup = {});
    ~DBusApplicationRequests();
    DBusApplicationRequests(const DBusApplicationRequests&) = delete;
    DBusApplicationRequests& operator=(const DBusApplicationRequests&) = delete;

    // What a reopen request does; until one is set, reopen requests are received and dropped.
    void setReopen(std::function<void()> reopen) { reopen_ = std::move(reopen); }

    // Asks the program on the connection `uniqueName` to quit and returns at once. False when the request
    // could not be sent.
    static bool requestQuit(QDBusConnection connection, const std::string& uniqueName);
    // Asks the owner of `name` to reopen and waits until it has received the request, at most
    // `timeoutMs`, running the event loop meanwhile. None when it has, else why not.
    static std::optional<std::string> requestReopen(QDBusConnection connection, const std::string& name,
                                                    int timeoutMs = 5000);
    // Sends the signal `Queued` for `name` from `connection`. False when it could not be sent.
    static bool announceQueued(QDBusConnection connection, const std::string& name);

private:
    friend class detail::ApplicationReceiver;
    enum class Request { quit, reopen };
    void received(const std::string& caller, Request request);

    QDBusConnection connection_;
    std::function<void()> quit_;
    std::function<void()> reopen_;
    ErrorSink errors_;
    UidLookup uidLookup_;
    std::unique_ptr<detail::ApplicationReceiver> receiver_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace tw::host
