#pragma once

#include "DBusApplicationRequests.h"
#include "DBusDistributedNotificationCenter.h"
#include "HostBundle.h"
#include "HostDispatch.h"
#include "Platform/CoalescingStore.h"
#include "Platform/ErrorSink.h"
#include "Platform/InProcessNotificationCenter.h"
#include "PlistFileStore.h"
#include "SyslogSystemLog.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tw::host {

// The real platform of one program: the Qt event loop, the shared defaults domain file, notifications in
// process and over the session bus, syslog and the program's bundle. Create it on the main thread after
// the Qt application object (it puts LC_NUMERIC back to "C", which Qt set from the environment), wire the
// log, then `start()`.
class HostPlatform {
public:
    // `domain` is the defaults domain of the store. `errors` receives the platform's own failures (an
    // unreadable settings file, no session bus); without one they go to the system log.
    explicit HostPlatform(const std::string& domain, ErrorSink errors = {});

    // What becomes of a copy whose name another process holds.
    enum class NameTaken {
        // It runs without the name; an error is reported.
        report,
        // It queues for the name, so that whoever lists the name's owners finds it, and announces that it
        // did (see DBusApplicationRequests); a line of information, not an error, says so.
        queue,
    };

    // Asks for the bundle identifier's name on the session bus, so that one copy runs per user. False when
    // another process holds it; true when this one owns it, and also without a bus or an identifier (there
    // is nobody to share it with). Optional: `start()` asks too.
    bool claimName(NameTaken whenTaken = NameTaken::report);
    // Asks the process that holds this program's name to reopen, and waits until it received the request.
    // None when it did, else why not.
    std::optional<std::string> reopenOwner();

    // Joins the session bus under the bundle's identifier, answers quit requests of our other program there
    // by quitting the Qt application, and reads the defaults domain (an unreadable file is set aside here).
    // With `confirmWith`, the bus name of the program that receives this one's posts, each post is confirmed
    // by it and quitting waits for the confirmations (see DBusDistributedNotificationCenter).
    void start(const std::string& confirmWith = {}, NameTaken whenTaken = NameTaken::report);

    HostDispatch& dispatch() { return dispatch_; }
    // The defaults domain file, its writes held for a moment and handed on together (a dragged slider
    // saves at every movement) and always before a distributed notification is posted.
    Store& store() { return coalesced_; }
    PlistFileStore& file() { return store_; }
    InProcessNotificationCenter& local() { return local_; }
    // Available after `start()`. Every post hands the store's held writes on first, so that the program
    // it tells to read finds them.
    DistributedNotificationCenter& distributed() { return *flushing_; }
    // What a reopen request from the bus does; set after `start()`. Without one they are dropped.
    void onReopen(std::function<void()> reopen);
    SyslogSystemLog& systemLog() { return systemLog_; }
    HostBundle& bundle() { return bundle_; }

    // Where the platform's own failures go: the sink given, or else the system log under the bundle's
    // identifier. Hand it on to whatever else reports errors in the program.
    const ErrorSink& errors() const { return errors_; }

private:
    // Answers quit and reopen requests on the bus from now on; once.
    void listenForRequests();

    ErrorSink errors_;
    HostDispatch dispatch_;
    SyslogSystemLog systemLog_;
    HostBundle bundle_;
    PlistFileStore store_;
    CoalescingStore coalesced_;
    InProcessNotificationCenter local_;
    std::unique_ptr<DBusDistributedNotificationCenter> distributed_;
    std::unique_ptr<FlushBeforePost> flushing_;
    std::unique_ptr<DBusApplicationRequests> requests_;
    bool nameOwned_ = false;
    bool queued_ = false;
};

} // namespace tw::host
