#pragma once

#include "Platform/Host/ProcFiles.h"
#include "Platform/PlistValue.h"
#include "tests/support/TempDir.h"

#include <QDBusConnection>
#include <QObject>
#include <QProcess>
#include <QStringList>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace tw::programs {

using namespace std::chrono_literals;

// Runs the Qt event loop until `done` holds or `timeout` passes; returns `done()`.
bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = 30s);

// A user of the machine: a fresh home, configuration and runtime folder, shared by the programs a test
// starts, so that they see one settings file and one log.
struct Home {
    // Where the configuration folder comes from: XDG_CONFIG_HOME, or HOME's ".config" without it.
    enum class Config { xdg, home };

    test::TempDir dir;
    const Config configFrom;
    std::filesystem::path home() const { return dir.path() / "home"; }
    std::filesystem::path config() const {
        return configFrom == Config::xdg ? dir.path() / "config" : home() / ".config";
    }
    std::filesystem::path settingsFile() const {
        return config() / "tonwell" / "com.marbleford.tonwell.plist";
    }
    std::filesystem::path logFile() const { return home() / "Library/Logs/Tonwell/Tonwell.log"; }
    explicit Home(Config configFrom = Config::xdg);

    // The settings file as the settings program sees it, read with libplist; empty when missing.
    PlistDictionary settings() const;
    // The agent's log file, whole.
    std::string log() const;
    // Writes a settings file holding these values (Booleans, integers, strings and data), as the settings
    // program leaves it; before any program starts.
    void saveSettings(const PlistDictionary& values) const;
    // The "devices" value for `saveSettings`: the JSON as the settings program stores it.
    static PlistData devices(const std::string& json);
};

class Desktop;

// One of our programs started as a real process on the test's session bus.
class Program {
public:
    static std::filesystem::path agentPath();
    static std::filesystem::path worldCommandPath();
    static std::filesystem::path settingsPath(const std::filesystem::path& bundle = agentBundle());
    static std::filesystem::path agentBundle();

    Program(const Home& home, std::filesystem::path executable, QStringList arguments = {});
    ~Program();

    // Set in the program's environment when it starts.
    void setEnvironment(const std::string& name, const std::string& value) { environment_[name] = value; }
    // Shows the program's windows on this desktop (a real display, with accessibility) instead of the
    // offscreen platform; before it starts.
    void showOn(const Desktop& desktop) { desktop_ = &desktop; }
    // Runs the program on one processor only, where its threads take turns; before it starts.
    void runOnOneProcessor() { oneProcessor_ = true; }
    std::optional<unsigned> processId() const;

    // Starts and waits until the program owns `busName` (on the test's session bus, or on `bus`); false when
    // it did not in time (or exited).
    bool startAndWaitForName(const std::string& busName);
    bool startAndWaitForName(const std::string& busName, QDBusConnection bus);
    // Starts without waiting for anything.
    void start();
    // Starts and waits for the process to end; its exit status, or none when it crashed or hung.
    std::optional<int> run(std::chrono::milliseconds timeout = 20s);
    // Sends the signal and waits for the exit status; none when it crashed or hung.
    std::optional<int> stop(int signal);
    // Waits for the process to end; its exit status, or none when it crashed or hung.
    std::optional<int> wait(std::chrono::milliseconds timeout = 30s);
    bool running() const;

    std::string standardOutput() const { return out_; }
    std::string standardError() const { return err_; }

private:
    void collect();

    const Home& home_;
    std::filesystem::path executable_;
    QStringList arguments_;
    std::map<std::string, std::string> environment_;
    const Desktop* desktop_ = nullptr;
    bool oneProcessor_ = false;
    std::unique_ptr<QProcess> process_;
    std::string out_;
    std::string err_;
};

// Lines that may appear: at error level in the agent's log, or on a program's standard error.
struct Expected {
    std::vector<std::string> logErrors;
    std::vector<std::string> standardError;
};
// Every error line of the log and every line on standard error that is neither on the shared allow-list
// nor expected by the test. Empty when all is well.
std::vector<std::string> unexpectedLines(const Home& home, const std::vector<const Program*>& programs,
                                         const Expected& expected = {});
// The whole log and each program's standard error, for a failure message.
std::string everything(const Home& home, const std::vector<const Program*>& programs);

// A peer on the bus that behaves toward the agent as the settings program does: it sends commands in the
// distributed-notification wire form and counts the agent's status signals, read raw off the bus.
class SettingsPeer : public QObject {
    Q_OBJECT
public:
    SettingsPeer();
    ~SettingsPeer() override;

    void send(const std::string& word, const PlistDictionary& userInfo = {});
    // Runs `send` again every 200 ms until `heard` holds; false when it never did in time. The agent
    // subscribes to commands as it starts, but the bus may take the subscription in a moment later, and
    // what is sent before is lost.
    static bool sendUntilHeard(const std::function<void()>& send, const std::function<bool()>& heard,
                               std::chrono::milliseconds timeout = 30s);
    int statusSignals() const { return statusSignals_; }
    // The command words seen on the bus, from any sender, in order.
    const std::vector<std::string>& commands() const { return commands_; }

private slots:
    void onSignal(const QString& name, bool hasObject, const QString& object, const QVariantMap& userInfo);

private:
    QDBusConnection bus_;
    int statusSignals_ = 0;
    std::vector<std::string> commands_;
};

// The lines on `tonwell-world`'s standard error that are not its own "tonwell-world: …" ones.
std::vector<std::string> foreignLines(const Program& worldCommand);
// Runs `tonwell-world` with one step; its exit status. A line on its standard error that is not its own
// fails the test.
int worldStep(const Home& home, const std::string& json);
// What the running agent's World shows from outside (its steering face's `Observe`): the default devices,
// the level heard, the players and their last scripts. Null when no agent answers.
nlohmann::json worldObservation();

// The bus names of our programs and what the session bus says of their owners.
inline const std::string agentName = "com.marbleford.tonwell";
inline const std::string settingsName = "com.marbleford.tonwell.settings";
bool nameOwned(const std::string& busName);
// The process that owns the name, as the bus daemon knows it; none when nobody does.
std::optional<unsigned> ownerProcess(const std::string& busName);
// The NUL-separated entries of a process's file under /proc (`cmdline`, `environ`); none once it has gone.
std::vector<std::string> procEntries(unsigned pid, const char* file);
// A process's command line, its arguments after the program; read from /proc.
std::vector<std::string> argumentsOf(unsigned pid);
// True when the process has ended: gone, or a zombie waiting for its parent (not our child, a program may
// stay one until the system reaps it).
bool processEnded(unsigned pid);
// True while a thread of the process with this name (a serial queue's label without "tonwell.") waits in a
// timed sleep: a blocking call of the simulated Mac is under way there.
bool threadSleeps(unsigned pid, const std::string& threadName);
// Ends a program a test's program started: asks its name's owner to quit over the bus as the desktop does,
// and kills it when it has not gone in time. True when it quit when asked (or nobody owned the name).
bool endOwnerOf(const std::string& busName);

// Counts how often a bus name is taken while it lives, from the bus daemon's own announcements.
class NameWatch : public QObject {
    Q_OBJECT
public:
    explicit NameWatch(const std::string& busName);
    int registrations() const { return registrations_; }

private slots:
    void onOwnerChanged(const QString& name, const QString& oldOwner, const QString& newOwner);

private:
    QString name_;
    int registrations_ = 0;
};

} // namespace tw::programs
