#pragma once

#include "Platform/ErrorSink.h"

#include <QDBusConnection>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tw::host {

namespace detail {
class QuitReceiver;
}

// Polite quit requests between our programs over the session bus, the counterpart of a user's Quit
// command: never a signal sent to a process found by name.
//
// Wire form: the method `Quit` (no arguments, no reply needed) on path "/com/marbleford/tonwell/application",
// interface "com.marbleford.tonwell.Application". A request counts only when the bus daemon says that its
// caller runs as the same Unix user as this process; the daemon is asked without blocking.
class DBusQuitRequests {
public:
    using UidLookup = std::function<void(const std::string& uniqueName,
                                         std::function<void(std::optional<unsigned>)> answer)>;

    static constexpr const char* path = "/com/marbleford/tonwell/application";
    static constexpr const char* interface = "com.marbleford.tonwell.Application";
    static constexpr const char* member = "Quit";

    // Answers requests on `connection` by calling `quit` on the thread that made this object (the main
    // thread). `uidLookup` asks the bus daemon when none is given.
    DBusQuitRequests(QDBusConnection connection, std::function<void()> quit, ErrorSink errors = {},
                     UidLookup uidLookup = {});
    ~DBusQuitRequests();
    DBusQuitRequests(const DBusQuitRequests&) = delete;
    DBusQuitRequests& operator=(const DBusQuitRequests&) = delete;

    // Asks the program on the connection `uniqueName` to quit and returns at once. False when the request
    // could not be sent.
    static bool request(QDBusConnection connection, const std::string& uniqueName);

private:
    friend class detail::QuitReceiver;
    void received(const std::string& caller);

    QDBusConnection connection_;
    std::function<void()> quit_;
    ErrorSink errors_;
    UidLookup uidLookup_;
    std::unique_ptr<detail::QuitReceiver> receiver_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace tw::host
