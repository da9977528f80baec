/*
 * Runs the suite's programs as real processes in a throwaway home and watches them from outside:
 * the settings file read with libplist, the agent's log, each program's standard error, the
 * session bus and /proc. Program::start builds each child's environment from its Home, so every
 * process a test starts shares one settings file, log and runtime folder. run, stop and wait poll
 * through runUntil, which keeps the Qt event loop turning so that bus signals reach SettingsPeer
 * and NameWatch while a test waits. unexpectedLines and everything turn what was gathered into
 * failure messages, and worldStep and worldObservation drive and read the simulated Mac.
 */
#include "ProgramHarness.h"

#include "Desktop.h"
#include "Platform/Host/WorldBusFace.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QElapsedTimer>
#include <QProcessEnvironment>
#include <QThread>
#include <csignal>
#include <fstream>
#include <gtest/gtest.h>
#include <plist/plist.h>
#include <sched.h>
#include <sstream>
#include <stdexcept>
#include <sys/types.h>

namespace tw::programs {

namespace {

// The same path and interface serve the signals SettingsPeer listens for and those it sends, so
// both directions of the agent's command and status traffic meet on one object.
const char* const notificationPath = "/com/marbleford/tonwell/notifications";
const char* const notificationInterface = "com.marbleford.tonwell.DistributedNotification";

// Lines any run may print that say nothing about our programs.
const std::vector<std::string> allowedStandardError = {
    "Failed to set fd limit",               // the private bus daemon, when run without the right to raise it
    "This plugin does not support raise()", // Qt's offscreen platform, asked to bring a window forward
};

// The file's values through libplist's own reading, not the programs' codec.
PlistValue fromNode(plist_t node) {
    // Recurses through arrays and dictionaries, so a nested file converts in one call; a node of
    // any type not listed here becomes the string "<other>" instead of failing.
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        uint8_t b = 0;
        plist_get_bool_val(node, &b);
        return bool(b);
    }
    case PLIST_UINT: {
        // This libplist keeps every integer as 64 unsigned bits; negative ones come back as such.
        uint64_t v = 0;
        plist_get_uint_val(node, &v);
        // The cast reverses the one saveSettings makes when writing, so a value stored as 2^64−1
        // reads back as -1.
        return static_cast<std::int64_t>(v);
    }
    case PLIST_REAL: {
        double v = 0;
        plist_get_real_val(node, &v);
        return v;
    }
    case PLIST_STRING: {
        char* text = nullptr;
        plist_get_string_val(node, &text);
        // A string node without text reads as empty; libplist hands over the copy, which is freed
        // here once it is in `s`.
        std::string s = text ? text : "";
        free(text);
        return s;
    }
    case PLIST_ARRAY: {
        PlistArray out;
        for (uint32_t i = 0; i < plist_array_get_size(node); ++i)
            out.push_back(fromNode(plist_array_get_item(node, i)));
        return out;
    }
    case PLIST_DICT: {
        PlistDictionary out;
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(node, &it);
        for (;;) {
            char* key = nullptr;
            plist_t value = nullptr;
            plist_dict_next_item(node, it, &key, &value);
            // libplist marks the end of the dictionary by leaving `key` null.
            if (!key)
                break;
            out[key] = fromNode(value);
            free(key);
        }
        free(it);
        return out;
    }
    default:
        return std::string("<other>");
    }
}

// Empty lines are dropped, so "a\n\nb\n" gives the two lines "a" and "b".
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            out.push_back(line);
    return out;
}

// A substring match: a line is allowed when any pattern occurs anywhere in it, so a pattern need
// not repeat the timestamp or prefix that starts the line.
bool contains(const std::vector<std::string>& patterns, const std::string& line) {
    for (const auto& p : patterns)
        if (line.find(p) != std::string::npos)
            return true;
    return false;
}

} // namespace

bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        // After the deadline `done` is checked once more, so a condition that came true during the
        // last pass of events still counts as met.
        if (timer.elapsed() > timeout.count())
            return done();
        // Events are delivered only here, on the test's own thread, so bus signals reach the
        // harness's QObjects only while some caller is inside runUntil.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

Home::Home(Config from) : configFrom(from) {
    std::filesystem::create_directories(home());
    std::filesystem::create_directories(config());
    std::filesystem::create_directories(dir.path() / "run");
    // Replacing the permissions with owner_all leaves the runtime folder rwx for its owner and
    // nothing for anyone else.
    std::filesystem::permissions(dir.path() / "run", std::filesystem::perms::owner_all);
}

// A missing or empty file, bytes libplist cannot parse and a root that is not a dictionary all
// give an empty dictionary, so a caller cannot tell these cases apart.
PlistDictionary Home::settings() const {
    std::ifstream in(settingsFile(), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    plist_t root = nullptr;
    if (!bytes.empty())
        plist_from_memory(bytes.data(), uint32_t(bytes.size()), &root);
    if (!root)
        return {};
    auto value = fromNode(root);
    plist_free(root);
    auto dict = value.asDictionary();
    return dict ? *dict : PlistDictionary{};
}

PlistData Home::devices(const std::string& json) {
    return PlistData(json.begin(), json.end());
}

// Value kinds are tried in the order Boolean, integer, string, data; an unsupported value throws
// before anything is written, leaving any earlier file as it was.
void Home::saveSettings(const PlistDictionary& values) const {
    std::filesystem::create_directories(settingsFile().parent_path());
    plist_t root = plist_new_dict();
    for (const auto& [key, value] : values) {
        plist_t node = nullptr;
        if (auto b = value.asBool())
            node = plist_new_bool(*b);
        else if (auto i = value.asInteger())
            node = plist_new_uint(static_cast<uint64_t>(*i));
        else if (auto text = value.asString())
            node = plist_new_string(text->c_str());
        else if (auto data = value.asData())
            node = plist_new_data(reinterpret_cast<const char*>(data->data()), data->size());
        else
            throw std::invalid_argument("saveSettings: unsupported value for " + key);
        plist_dict_set_item(root, key.c_str(), node);
    }
    char* xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(root, &xml, &length);
    // Opening the stream truncates the file, so the result holds only `values`, in XML form.
    std::ofstream(settingsFile(), std::ios::binary).write(xml, length);
    free(xml);
    plist_free(root);
}

std::string Home::log() const {
    std::ifstream in(logFile());
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::filesystem::path Program::agentBundle() {
    return std::filesystem::path(TW_BINARY_DIR) / "Tonwell.app";
}

std::filesystem::path Program::agentPath() {
    return agentBundle() / "Contents/MacOS/Tonwell";
}

// The settings program is looked up inside whichever bundle is passed; the default is agentBundle.
std::filesystem::path Program::settingsPath(const std::filesystem::path& agentBundle) {
    return agentBundle / "Contents/Helpers/Tonwell Settings.app/Contents/MacOS/Tonwell Settings";
}

std::filesystem::path Program::worldCommandPath() {
    return std::filesystem::path(TW_BINARY_DIR) / "tonwell-world";
}

Program::Program(const Home& home, std::filesystem::path executable, QStringList arguments)
    : home_(home), executable_(std::move(executable)), arguments_(std::move(arguments)) {}

// A process still running is killed outright and given up to 5 s to go, so a test that fails
// midway leaves no program behind on the bus.
Program::~Program() {
    if (running()) {
        process_->kill();
        process_->waitForFinished(5000);
    }
}

// The environment is layered: the test's own, then HOME and the XDG folders, then the desktop or
// the offscreen platform, and the values from setEnvironment last, so a test's own values override
// all the others.
void Program::start() {
    process_ = std::make_unique<QProcess>();
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", QString::fromStdString(home_.home().string()));
    if (home_.configFrom == Home::Config::xdg)
        env.insert("XDG_CONFIG_HOME", QString::fromStdString(home_.config().string()));
    else
        env.remove("XDG_CONFIG_HOME");
    env.insert("XDG_RUNTIME_DIR", QString::fromStdString((home_.dir.path() / "run").string()));
    if (desktop_)
        desktop_->addTo(env);
    else
        env.insert("QT_QPA_PLATFORM", "offscreen");
    for (const auto& [name, value] : environment_)
        env.insert(QString::fromStdString(name), QString::fromStdString(value));
    process_->setProcessEnvironment(env);
    if (oneProcessor_) {
        cpu_set_t allowed;
        CPU_ZERO(&allowed);
        ::sched_getaffinity(0, sizeof allowed, &allowed);
        // Finds the lowest-numbered processor this test process may use; with {2, 3} allowed,
        // `first` ends at 2.
        int first = 0;
        while (first < CPU_SETSIZE - 1 && !CPU_ISSET(first, &allowed))
            ++first;
        // The modifier runs in the child between fork and exec, so only the program is pinned, not
        // the test.
        process_->setChildProcessModifier([first] {
            cpu_set_t one;
            CPU_ZERO(&one);
            CPU_SET(first, &one);
            ::sched_setaffinity(0, sizeof one, &one);
        });
    }
    process_->start(QString::fromStdString(executable_.string()), arguments_);
    // The result of waitForStarted goes unchecked; a program that failed to start only shows up
    // later as not running.
    process_->waitForStarted(5000);
}

// standardOutput and standardError return only what this has gathered, so the waiting loops call
// it on each pass.
void Program::collect() {
    if (!process_)
        return;
    out_ += process_->readAllStandardOutput().toStdString();
    err_ += process_->readAllStandardError().toStdString();
}

std::optional<unsigned> Program::processId() const {
    if (!running())
        return std::nullopt;
    return unsigned(process_->processId());
}

bool Program::running() const {
    return process_ && process_->state() != QProcess::NotRunning;
}

bool Program::startAndWaitForName(const std::string& busName) {
    return startAndWaitForName(busName, QDBusConnection::sessionBus());
}

bool Program::startAndWaitForName(const std::string& busName, QDBusConnection bus) {
    start();
    bool owned = runUntil([&] {
        collect();
        // Stops waiting as soon as the process exits; the `running()` check after the loop then
        // gives false, even if the name was owned for a moment.
        return !running() || bus.interface()->isServiceRegistered(QString::fromStdString(busName)).value();
    });
    return owned && running();
}

std::optional<int> Program::run(std::chrono::milliseconds timeout) {
    start();
    return wait(timeout);
}

// Nothing is signalled and none is returned when no process runs; otherwise it waits up to 30 s
// for the exit.
std::optional<int> Program::stop(int signal) {
    if (!running())
        return std::nullopt;
    ::kill(pid_t(process_->processId()), signal);
    return wait(30s);
}

std::optional<int> Program::wait(std::chrono::milliseconds timeout) {
    bool ended = runUntil(
        [&] {
            collect();
            return !running();
        },
        timeout);
    // One last read after the loop keeps lines written just before the exit.
    collect();
    // A timeout and a crash both yield none, whatever exit code QProcess reports.
    if (!ended || process_->exitStatus() != QProcess::NormalExit)
        return std::nullopt;
    return process_->exitCode();
}

std::vector<std::string> unexpectedLines(const Home& home, const std::vector<const Program*>& programs,
                                         const Expected& expected) {
    std::vector<std::string> out;
    // Only log lines with " ERROR ", spaces on both sides, count; on standard error every line
    // counts unless it is allowed. The "log: " and "stderr: " prefixes tell the failure message
    // where each line came from.
    for (const auto& line : lines(home.log()))
        if (line.find(" ERROR ") != std::string::npos && !contains(expected.logErrors, line))
            out.push_back("log: " + line);
    for (const auto* p : programs)
        for (const auto& line : lines(p->standardError()))
            if (!contains(allowedStandardError, line) && !contains(expected.standardError, line))
                out.push_back("stderr: " + line);
    return out;
}

std::string everything(const Home& home, const std::vector<const Program*>& programs) {
    std::string text = "--- log ---\n" + home.log();
    for (const auto* p : programs)
        text += "--- standard error ---\n" + p->standardError();
    return text;
}

SettingsPeer::SettingsPeer()
    : bus_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, "settings-peer")) {
    // The empty service accepts the signal from any sender, which is why commands() also records
    // what the peer itself and the settings program send.
    bus_.connect(QString(), notificationPath, notificationInterface, "Notification", this,
                 SLOT(onSignal(QString, bool, QString, QVariantMap)));
}

SettingsPeer::~SettingsPeer() {
    QDBusConnection::disconnectFromBus("settings-peer");
}

// Status signals are only counted; a command is kept by its object word, and one sent without an
// object is ignored.
void SettingsPeer::onSignal(const QString& name, bool hasObject, const QString& object, const QVariantMap&) {
    if (name == "com.marbleford.tonwell.status")
        ++statusSignals_;
    else if (name == "com.marbleford.tonwell.command" && hasObject)
        commands_.push_back(object.toStdString());
}

void SettingsPeer::send(const std::string& word, const PlistDictionary& userInfo) {
    QVariantMap info;
    // Only Booleans, strings and integers go onto the bus; values of other kinds in `userInfo` are
    // dropped without notice.
    for (const auto& [key, value] : userInfo) {
        if (auto b = value.asBool())
            info.insert(QString::fromStdString(key), *b);
        else if (auto s = value.asString())
            info.insert(QString::fromStdString(key), QString::fromStdString(*s));
        else if (auto i = value.asInteger())
            info.insert(QString::fromStdString(key), qlonglong(*i));
    }
    auto signal = QDBusMessage::createSignal(notificationPath, notificationInterface, "Notification");
    // Arguments go in the order name, has-object flag, word, info, the order onSignal takes them
    // in.
    signal << QString("com.marbleford.tonwell.command") << true << QString::fromStdString(word) << info;
    bus_.send(signal);
}

bool SettingsPeer::sendUntilHeard(const std::function<void()>& send, const std::function<bool()>& heard,
                                  std::chrono::milliseconds timeout) {
    // Each outer pass checks `heard` first, so nothing is sent again once it holds; otherwise it
    // sends and waits 200 ms, so the outer timeout may be overrun by up to that much.
    return runUntil(
        [&] {
            if (heard())
                return true;
            send();
            return runUntil(heard, 200ms);
        },
        timeout);
}

std::vector<std::string> foreignLines(const Program& worldCommand) {
    std::vector<std::string> out;
    for (const auto& line : lines(worldCommand.standardError()))
        if (!line.starts_with("tonwell-world: "))
            out.push_back(line);
    return out;
}

int worldStep(const Home& home, const std::string& json) {
    Program command(home, Program::worldCommandPath(), {QString::fromStdString(json)});
    // A hang or crash of the command gives -1; the EXPECT on its standard error records a failure
    // but leaves the caller to act on the returned status.
    const int status = command.run().value_or(-1);
    EXPECT_EQ(foreignLines(command), std::vector<std::string>()) << command.standardError();
    return status;
}

nlohmann::json worldObservation() {
    auto call = QDBusMessage::createMethodCall(QString::fromStdString(agentName), host::WorldBusFace::path,
                                               host::WorldBusFace::interface, "Observe");
    // Blocks for up to 10 s waiting for the agent's answer.
    QDBusReply<QString> reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 10000);
    if (!reply.isValid())
        return nullptr;
    // With exceptions off, text that is not valid JSON gives a discarded value, distinct from the
    // null returned when no agent answers.
    return nlohmann::json::parse(reply.value().toStdString(), nullptr, false);
}

bool nameOwned(const std::string& busName) {
    return QDBusConnection::sessionBus()
        .interface()
        ->isServiceRegistered(QString::fromStdString(busName))
        .value();
}

std::optional<unsigned> ownerProcess(const std::string& busName) {
    QDBusReply<uint> pid =
        QDBusConnection::sessionBus().interface()->servicePid(QString::fromStdString(busName));
    if (!pid.isValid())
        return std::nullopt;
    return pid.value();
}

std::vector<std::string> procEntries(unsigned pid, const char* file) {
    const auto text = host::readProcFile("/proc/" + std::to_string(pid) + "/" + file);
    std::vector<std::string> entries;
    if (!text)
        return entries;
    // Splits at each NUL; the NUL that ends the file adds no empty entry because the loop stops
    // once `start` passes the size: "a\0b\0" gives "a" and "b". An empty entry in the middle, as
    // in "a\0\0b", is kept.
    for (std::size_t start = 0; start < text->size();) {
        auto end = text->find('\0', start);
        if (end == std::string::npos)
            end = text->size();
        entries.push_back(text->substr(start, end - start));
        start = end + 1;
    }
    return entries;
}

std::vector<std::string> argumentsOf(unsigned pid) {
    auto out = procEntries(pid, "cmdline");
    // Drops the first entry, the program's own path.
    if (!out.empty())
        out.erase(out.begin());
    return out;
}

bool processEnded(unsigned pid) {
    const auto stat = host::procStat(pid);
    // No stat means the /proc entry has gone; 'Z' is a zombie not yet reaped.
    return !stat || stat->state == 'Z';
}

bool threadSleeps(unsigned pid, const std::string& threadName) {
    const auto tasks = std::filesystem::path("/proc") / std::to_string(pid) / "task";
    std::error_code ec;
    // A process that has already gone leaves `ec` set and the loop empty, so the answer is false.
    for (const auto& task : std::filesystem::directory_iterator(tasks, ec)) {
        auto firstLine = [&](const char* file) {
            auto text = host::readProcFile(task.path() / file).value_or("");
            return text.substr(0, text.find('\n'));
        };
        // Linux cuts thread names in "comm" to 15 characters, so a longer `threadName` never
        // matches.
        if (firstLine("comm") == threadName && firstLine("wchan") == "hrtimer_nanosleep")
            return true;
    }
    return false;
}

bool endOwnerOf(const std::string& busName) {
    auto pid = ownerProcess(busName);
    if (!pid)
        return true;
    auto quit =
        QDBusMessage::createMethodCall(QString::fromStdString(busName), "/com/marbleford/tonwell/application",
                                       "com.marbleford.tonwell.Application", "Quit");
    // With auto-start off, the bus never launches a program to receive Quit should the name have
    // gone meanwhile.
    quit.setAutoStartService(false);
    QDBusConnection::sessionBus().send(quit);
    // Ended as well: the bus name goes a moment before the process.
    auto gone = [&] { return processEnded(*pid); };
    // Success needs both the name released and the process ended within 10 s; otherwise it kills
    // the process, waits up to 5 s more, and returns false even when the kill works.
    if (runUntil([&] { return !nameOwned(busName) && gone(); }, 10s))
        return true;
    ::kill(pid_t(*pid), SIGKILL);
    runUntil(gone, 5s);
    return false;
}

NameWatch::NameWatch(const std::string& busName) : name_(QString::fromStdString(busName)) {
    // Subscribes to the daemon's NameOwnerChanged for every name and leaves the filtering to the
    // slot.
    QDBusConnection::sessionBus().connect("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                          "org.freedesktop.DBus", "NameOwnerChanged", this,
                                          SLOT(onOwnerChanged(QString, QString, QString)));
}

void NameWatch::onOwnerChanged(const QString& name, const QString&, const QString& newOwner) {
    // A non-empty new owner means the name was taken, so a release is not counted but a handover
    // from one owner to another is.
    if (name == name_ && !newOwner.isEmpty())
        ++registrations_;
}

} // namespace tw::programs
