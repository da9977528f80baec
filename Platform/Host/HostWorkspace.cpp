/*
 * Tracks the running copies of the given programs from D-Bus name ownership, and opens, quits and
 * reveals applications. The constructor watches each program name, listens for the Queued signal,
 * and asks the daemon once for the current owners. `askOwners` and `ownerChanged` feed `learn` and
 * `forget`, which keep `copies_` and the watched services in step. `learn` asks for the owner's
 * process, and `processAnswered` fills in its RunningApplication, absorbing a nameless copy opened
 * here with the same pid. `listed` decides what the queries return. Daemon answers that arrive
 * after `token_` is gone are dropped.
 */
#include "HostWorkspace.h"

#include "BusPeer.h"
#include "DBusApplicationRequests.h"
#include "HostBundle.h"
#include "ProcFiles.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusServiceWatcher>
#include <QProcess>
#include <QStringList>
#include <QUrl>
#include <algorithm>
#include <system_error>
#include <unistd.h>

namespace tw::host {

namespace {
// What a bundle tells about the program in it.
void describe(RunningApplication& app, const HostBundle& bundle) {
    // The name is replaced only by a string CFBundleName, and the policy becomes accessory only
    // when LSUIElement is a boolean true.
    app.bundleURL = bundle.bundlePath();
    if (auto name = bundle.infoValue("CFBundleName"); name && name->asString())
        app.localizedName = *name->asString();
    if (auto element = bundle.infoValue("LSUIElement"); element && element->asBool() && *element->asBool())
        app.activationPolicy = ActivationPolicy::accessory;
}

// Only the last path component is shown: /opt/Foo.app gives “Foo.app”.
std::string quoted(const std::filesystem::path& path) {
    return "\u201c" + path.filename().string() + "\u201d";
}

} // namespace

namespace detail {
// Hears copies of our programs say that they queued for a name.
class QueuedListener : public QObject {
    Q_OBJECT
public:
    explicit QueuedListener(std::function<void(const std::string&)> heard) : heard_(std::move(heard)) {}

public slots:
    void onQueued(const QString& name) { heard_(name.toStdString()); }

private:
    std::function<void(const std::string&)> heard_;
};
} // namespace detail

// Without a given ProcessStart, start times come from procStart, which reads the process's record.
HostWorkspace::HostWorkspace(Dispatch& dispatch, std::vector<std::string> programs,
                             QDBusConnection connection, DaemonQuestions questions, ProcessStart processStart)
    : dispatch_(dispatch), programs_(std::move(programs)), connection_(std::move(connection)),
      questions_(std::move(questions)),
      processStart_(processStart ? std::move(processStart)
                                 : ProcessStart([](ProcessID pid) { return procStart(pid); })),
      watcher_(std::make_unique<QDBusServiceWatcher>()) {
    watcher_->setConnection(connection_);
    watcher_->setWatchMode(QDBusServiceWatcher::WatchForOwnerChange);
    // Answers to the daemon's own questions belong to the watcher, so none arrives after this has gone.
    if (!questions_.nameOwners)
        questions_.nameOwners = [bus = connection_, owner = watcher_.get()](const std::string& name,
                                                                            auto answer) {
            askNameOwners(bus, QString::fromStdString(name), owner, std::move(answer));
        };
    if (!questions_.processID)
        questions_.processID = [bus = connection_, owner = watcher_.get()](const std::string& name,
                                                                           auto answer) {
            askProcessID(bus, QString::fromStdString(name), owner, std::move(answer));
        };
    // The watcher is the connection's context, so the lambda stops being called once the watcher
    // is destroyed with this object.
    QObject::connect(watcher_.get(), &QDBusServiceWatcher::serviceOwnerChanged, watcher_.get(),
                     [this](const QString& name, const QString& oldOwner, const QString& newOwner) {
                         ownerChanged(name.toStdString(), oldOwner.toStdString(), newOwner.toStdString());
                     });
    // Watching first: an owner that changes while the daemon answers is told by a signal after the answer.
    for (const auto& program : programs_)
        watcher_->addWatchedService(QString::fromStdString(program));
    // A copy that queues changes no owner: it says so itself, and the daemon is asked who is in line.
    queuedListener_ = std::make_unique<detail::QueuedListener>([this](const std::string& name) {
        // A Queued signal for a name outside `programs_` is ignored.
        if (std::find(programs_.begin(), programs_.end(), name) != programs_.end())
            askOwners(name);
    });
    // The empty service matches the signal from any sender on the bus.
    connection_.connect(QString(), DBusApplicationRequests::path, DBusApplicationRequests::interface,
                        "Queued", queuedListener_.get(), SLOT(onQueued(QString)));
    for (const auto& program : programs_)
        askOwners(program);
}

HostWorkspace::~HostWorkspace() = default;

void HostWorkspace::askOwners(const std::string& program) {
    // The weak token keeps an answer from touching a destroyed workspace; owners are learned in
    // the daemon's order, primary first.
    questions_.nameOwners(program, [this, alive = token_.weak(), program](std::vector<std::string> owners) {
        if (!LifetimeToken::alive(alive))
            return;
        for (const auto& owner : owners)
            learn(program, owner);
    });
}

// For a program name, a transfer forgets the old owner and learns the new one in one signal. Any
// other watched name is a unique connection name added by `learn`.
void HostWorkspace::ownerChanged(const std::string& name, const std::string& oldOwner,
                                 const std::string& newOwner) {
    if (std::find(programs_.begin(), programs_.end(), name) != programs_.end()) {
        if (!oldOwner.empty())
            forget(name, oldOwner);
        if (!newOwner.empty())
            learn(name, newOwner);
        return;
    }
    // A connection of a copy, queued or not, has left the bus.
    if (newOwner.empty())
        for (const auto& program : programs_)
            forget(program, name);
}

// A known program and connection pair is skipped, so a name seen both in the seeding answer and in
// a signal is listed once.
void HostWorkspace::learn(const std::string& program, const std::string& busName) {
    for (const auto& copy : copies_)
        if (copy.program == program && copy.busName == busName)
            return;
    copies_.push_back({program, busName, std::nullopt});
    // A queued owner leaves without a change of the name's owner; its connection's own name tells.
    watcher_->addWatchedService(QString::fromStdString(busName));
    questions_.processID(busName,
                         [this, alive = token_.weak(), program, busName](std::optional<unsigned> pid) {
                             if (LifetimeToken::alive(alive))
                                 processAnswered(program, busName, pid);
                         });
}

// A connection can own several program names, so it is unwatched only when no remaining entry uses
// it.
void HostWorkspace::forget(const std::string& program, const std::string& busName) {
    std::erase_if(copies_, [&](const Copy& c) { return c.program == program && c.busName == busName; });
    if (std::none_of(copies_.begin(), copies_.end(), [&](const Copy& c) { return c.busName == busName; }))
        watcher_->removeWatchedService(QString::fromStdString(busName));
}

// Entries with a name are kept; a nameless one goes once `listed` rejects it because its process
// ended or its id was reused.
void HostWorkspace::forgetEndedOpenings() {
    std::erase_if(copies_, [this](const Copy& c) { return c.busName.empty() && !listed(c); });
}

void HostWorkspace::processAnswered(const std::string& program, const std::string& busName,
                                    std::optional<unsigned> pid) {
    // Only an owner still known when the answer comes is listed: one that left meanwhile stays gone.
    auto known = [&](const Copy& c) { return c.program == program && c.busName == busName && !c.app; };
    // An answer for an owner forgotten meanwhile, or one already answered (its `app` is set),
    // changes nothing.
    if (std::none_of(copies_.begin(), copies_.end(), known))
        return;
    // The daemon does not know the process, so the owner is dropped rather than listed without
    // one.
    if (!pid) {
        forget(program, busName);
        return;
    }
    // A copy opened here has taken its name: one entry for it from now on, and a quit asked of it meanwhile
    // is sent now. One whose process ended, and whose id another process now has, is not that copy.
    forgetEndedOpenings();
    bool quitAsked = false;
    // A nameless entry of the same program and pid is this copy opened earlier. It is removed, and
    // any quit asked of it carries over. Each such entry has `app` set when it is pushed in
    // `openApplication`.
    std::erase_if(copies_, [&](const Copy& c) {
        bool opened = c.busName.empty() && c.program == program && c.app->pid == ProcessID(*pid);
        quitAsked = quitAsked || (opened && c.quitAsked);
        return opened;
    });
    RunningApplication app;
    app.pid = static_cast<ProcessID>(*pid);
    app.bundleIdentifier = program;
    app.localizedName = program;
    std::error_code ec;
    // For pid 4242 this reads /proc/4242/exe. On error the identifier and name stay the program's.
    auto executable = std::filesystem::read_symlink("/proc/" + std::to_string(*pid) + "/exe", ec);
    if (!ec && HostBundle::bundleOf(executable))
        describe(app, HostBundle(executable));
    // The erasures above removed only nameless entries, so the entry found by `known` at the top
    // is still there.
    std::find_if(copies_.begin(), copies_.end(), known)->app = std::move(app);
    if (quitAsked)
        DBusApplicationRequests::requestQuit(connection_, busName);
}

bool HostWorkspace::listed(const Copy& copy) const {
    if (!copy.app)
        return false;
    // A nameless copy is listed only while its recorded start matches the process's current one.
    // If 12345 was recorded and 12345 is read, it is listed. A reused pid reporting 67890, or no
    // process, hides it.
    return !copy.busName.empty() || (copy.started && processStart_(copy.app->pid) == copy.started);
}

// The first listed match in the order seen wins.
const HostWorkspace::Copy* HostWorkspace::copyOf(ProcessID pid) const {
    for (const auto& copy : copies_)
        if (listed(copy) && copy.app->pid == pid)
            return &copy;
    return nullptr;
}

std::vector<RunningApplication> HostWorkspace::runningApplications() const {
    std::vector<RunningApplication> apps;
    for (const auto& copy : copies_)
        if (listed(copy))
            apps.push_back(*copy.app);
    return apps;
}

std::optional<RunningApplication> HostWorkspace::runningApplication(ProcessID pid) const {
    if (const auto* copy = copyOf(pid))
        return copy->app;
    return std::nullopt;
}

void HostWorkspace::openApplication(const std::filesystem::path& url, const OpenConfiguration& configuration,
                                    OpenCompletion completion) {
    // Completion is always posted through `dispatch_`, never run within this call.
    auto finish = [this, completion](std::optional<RunningApplication> app,
                                     std::optional<std::string> error) {
        dispatch_.async([completion, app, error] { completion(app, error); });
    };
    const HostBundle bundle(url / "Contents" / "MacOS" / "-");
    auto executableName = bundle.infoValue("CFBundleExecutable");
    // A name containing '/' is refused, so the executable stays inside Contents/MacOS.
    if (!executableName || !executableName->asString() ||
        executableName->asString()->find('/') != std::string::npos) {
        finish(std::nullopt, "The application " + quoted(url) + " can\u2019t be opened.");
        return;
    }
    auto executable = url / "Contents" / "MacOS" / *executableName->asString();
    // The file must exist and be executable by this process.
    if (::access(executable.c_str(), X_OK) != 0) {
        finish(std::nullopt,
               "The application " + quoted(url) + " can\u2019t be opened because it is missing or damaged.");
        return;
    }
    // Unless a new instance is asked for, a listed copy with the bundle identifier is returned
    // instead of a launch.
    if (auto id = bundle.identifier(); id && !configuration.createsNewApplicationInstance)
        if (auto running = runningApplications(*id); !running.empty()) {
            finish(running.front(), std::nullopt);
            return;
        }

    QStringList arguments;
    for (const auto& argument : configuration.arguments)
        arguments << QString::fromStdString(argument);
    qint64 pid = 0;
    // Empty working directory; `pid` receives the new process's id.
    if (!QProcess::startDetached(QString::fromStdString(executable.string()), arguments, QString(), &pid)) {
        finish(std::nullopt, "The application " + quoted(url) + " could not be launched.");
        return;
    }
    RunningApplication app;
    app.pid = static_cast<ProcessID>(pid);
    app.bundleIdentifier = bundle.identifier();
    app.localizedName = url.stem().string();
    describe(app, bundle);
    // One of ours runs from now on, as the system lists an app it launched, long before it takes its name.
    forgetEndedOpenings();
    // Only our own programs are tracked. The start time recorded here lets `listed` tell this copy
    // from a later process given its pid.
    if (app.bundleIdentifier &&
        std::find(programs_.begin(), programs_.end(), *app.bundleIdentifier) != programs_.end())
        copies_.push_back({*app.bundleIdentifier, {}, app, processStart_(app.pid)});
    finish(app, std::nullopt);
}

// Only listed copies can be terminated; anything else returns false.
bool HostWorkspace::terminate(const RunningApplication& app) {
    auto copy = std::find_if(copies_.begin(), copies_.end(),
                             [&](const Copy& c) { return listed(c) && c.app->pid == app.pid; });
    if (copy == copies_.end())
        return false;
    // A copy still without a name is flagged. `processAnswered` sends the request once the copy is
    // known by name.
    if (copy->busName.empty()) {
        copy->quitAsked = true;
        return true;
    }
    return DBusApplicationRequests::requestQuit(connection_, copy->busName);
}

void HostWorkspace::openURL(const std::string& url) {
    // Never an option to the opener.
    if (url.empty() || url.front() == '-')
        return;
    // Absolute path, so PATH is not searched.
    QProcess::startDetached("/usr/bin/xdg-open", {QString::fromStdString(url)});
}

void HostWorkspace::activateFileViewerSelecting(const std::vector<std::filesystem::path>& urls) {
    QStringList uris;
    for (const auto& path : urls)
        uris << QUrl::fromLocalFile(QString::fromStdString(path.string())).toString();
    auto call =
        QDBusMessage::createMethodCall("org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                       "org.freedesktop.FileManager1", "ShowItems");
    // The item URIs, then an empty startup id. The call is asynchronous and its reply is not
    // awaited.
    call << uris << QString();
    QDBusConnection::sessionBus().asyncCall(call);
}

} // namespace tw::host

#include "HostWorkspace.moc"
