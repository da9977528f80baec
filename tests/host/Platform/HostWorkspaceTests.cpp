#include "Platform/Host/DBusApplicationRequests.h"
#include "Platform/Host/HostDispatch.h"
#include "Platform/Host/HostWorkspace.h"
#include "tests/host/HostTestSupport.h"

#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <unistd.h>

namespace tw::host {
namespace {

using test::runUntil;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

constexpr const char* settingsID = "com.marbleford.tonwell.settings";

// A copy of one of our programs: its own connection to the session bus, owning (or queued for) the
// program's name and answering quit requests. Queued, it says so as our programs do, unless it is `silent`.
struct ProgramCopy {
    QString connectionName;
    QDBusConnection bus;
    int quits = 0;
    std::vector<std::string> errors;
    std::unique_ptr<DBusApplicationRequests> requests;

    ProgramCopy(const QString& name, const std::string& busName,
                DBusApplicationRequests::UidLookup lookup = {}, bool silent = false)
        : connectionName(name), bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, name)) {
        requests = std::make_unique<DBusApplicationRequests>(
            bus, [this] { ++quits; }, [this](const std::string& line) { errors.push_back(line); },
            std::move(lookup));
        QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply = bus.interface()->registerService(
            QString::fromStdString(busName), QDBusConnectionInterface::QueueService,
            QDBusConnectionInterface::DontAllowReplacement);
        if (!silent && reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceQueued)
            DBusApplicationRequests::announceQueued(bus, busName);
    }
    ~ProgramCopy() {
        requests.reset();
        QDBusConnection::disconnectFromBus(connectionName);
    }
};

TEST(HostWorkspace, CopiesOfOurProgramsAreTheOwnersOfTheirNamesAndQuitWhenAsked) {
    ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "run under dbus-run-session";
    constexpr const char* agentID = "com.marbleford.tonwell";
    ProgramCopy first("first", settingsID);
    auto second = std::make_unique<ProgramCopy>("second", settingsID, DBusApplicationRequests::UidLookup{},
                                                true); // queued behind the first, seen by the seed
    HostDispatch dispatch;
    HostWorkspace workspace(dispatch, {agentID, settingsID});
    ASSERT_TRUE(runUntil([&] { return workspace.runningApplications(settingsID).size() == 2; }));
    auto copies = workspace.runningApplications(settingsID);
    for (const auto& copy : copies) {
        EXPECT_EQ(copy.pid, ::getpid());
        EXPECT_EQ(copy.bundleIdentifier, settingsID);
    }
    EXPECT_THAT(workspace.runningApplications(agentID), IsEmpty());

    // Both copies live in this process, so the pid finds the first owner; the request goes to it alone.
    EXPECT_TRUE(workspace.terminate(copies[0]));
    EXPECT_TRUE(runUntil([&] { return first.quits == 1; }));
    EXPECT_EQ(second->quits, 0);
    EXPECT_THAT(first.errors, IsEmpty());

    RunningApplication gone;
    gone.pid = 999999;
    EXPECT_FALSE(workspace.terminate(gone));

    // A queued copy leaves without a change of owner; the owner gives its name up and stays on the bus;
    // a new program appears.
    second.reset();
    EXPECT_TRUE(runUntil([&] { return workspace.runningApplications(settingsID).size() == 1; }));
    first.bus.interface()->unregisterService(settingsID);
    EXPECT_TRUE(runUntil([&] { return workspace.runningApplications(settingsID).empty(); }));
    ProgramCopy agent("agent", agentID);
    EXPECT_TRUE(runUntil([&] { return workspace.runningApplications(agentID).size() == 1; }));
}

// A copy that queues for the name while the list is kept is listed too, once it says so: the daemon
// announces only the primary owner.
TEST(HostWorkspace, ACopyThatQueuesLaterIsListedOnceItSaysSo) {
    HostDispatch dispatch;
    HostWorkspace workspace(dispatch, {settingsID});
    ProgramCopy first("first", settingsID);
    ASSERT_TRUE(runUntil([&] { return workspace.runningApplications(settingsID).size() == 1; }));
    auto second = std::make_unique<ProgramCopy>("second", settingsID);
    EXPECT_TRUE(runUntil([&] { return workspace.runningApplications(settingsID).size() == 2; }));
    // One of another name, or with nothing to say, adds nothing.
    DBusApplicationRequests::announceQueued(first.bus, "com.example.other");
    ProgramCopy silent("silent", settingsID, DBusApplicationRequests::UidLookup{}, true);
    runUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(workspace.runningApplications(settingsID).size(), 2u);
    second.reset();
    EXPECT_TRUE(runUntil([&] { return workspace.runningApplications(settingsID).size() == 1; }));
}

// The daemon's answers as a test gives them: held until answered, or never.
struct HeldAnswers {
    std::vector<std::pair<std::string, std::function<void(std::vector<std::string>)>>> owners;
    std::vector<std::pair<std::string, std::function<void(std::optional<unsigned>)>>> processes;

    HostWorkspace::DaemonQuestions questions() {
        return {
            [this](const std::string& name, auto answer) { owners.emplace_back(name, std::move(answer)); },
            [this](const std::string& name, auto answer) {
                processes.emplace_back(name, std::move(answer));
            }};
    }
};

std::vector<ProcessID> pids(const Workspace& workspace) {
    std::vector<ProcessID> found;
    for (const auto& app : workspace.runningApplications())
        found.push_back(app.pid);
    return found;
}

// Listing never asks the daemon; a program is listed once the daemon told its process, and what the
// daemon says late of a program that has left, or of a connection it does not know, lists nothing.
TEST(HostWorkspace, TheListFollowsTheBusAndTheDaemonsAnswersWhenTheyCome) {
    HeldAnswers daemon;
    HostDispatch dispatch;
    HostWorkspace workspace(dispatch, {settingsID}, QDBusConnection::sessionBus(), daemon.questions());
    ASSERT_EQ(daemon.owners.size(), 1u); // the seed, not answered yet
    EXPECT_EQ(daemon.owners[0].first, settingsID);

    auto copy = std::make_unique<ProgramCopy>("copy", settingsID);
    const auto copyName = copy->bus.baseService().toStdString();
    ASSERT_TRUE(runUntil([&] { return daemon.processes.size() == 1; }));
    EXPECT_EQ(daemon.processes[0].first, copyName);
    EXPECT_THAT(pids(workspace), IsEmpty());
    EXPECT_THAT(workspace.runningApplications(settingsID), IsEmpty());
    daemon.processes[0].second(4242);
    EXPECT_THAT(pids(workspace), ElementsAre(4242));
    ASSERT_TRUE(workspace.runningApplication(4242));
    EXPECT_EQ(workspace.runningApplication(4242)->bundleIdentifier, settingsID);

    copy.reset();
    EXPECT_TRUE(runUntil([&] { return pids(workspace).empty(); }));

    // The owner changes are told in order: once the third copy is asked about, the second has left.
    auto second = std::make_unique<ProgramCopy>("second", settingsID);
    ASSERT_TRUE(runUntil([&] { return daemon.processes.size() == 2; }));
    second.reset();
    ProgramCopy third("third", settingsID);
    ASSERT_TRUE(runUntil([&] { return daemon.processes.size() == 3; }));
    daemon.processes[1].second(5);
    daemon.processes[2].second(6);
    EXPECT_THAT(pids(workspace), ElementsAre(6));

    // The seed's late answer: the third copy is known, the other connection is asked about and unknown.
    daemon.owners[0].second({third.bus.baseService().toStdString(), ":1.9999"});
    ASSERT_EQ(daemon.processes.size(), 4u);
    EXPECT_EQ(daemon.processes[3].first, ":1.9999");
    daemon.processes[3].second(std::nullopt);
    EXPECT_THAT(pids(workspace), ElementsAre(6));
    EXPECT_EQ(daemon.owners.size(), 1u);
}

TEST(HostWorkspace, AQuitRequestFromAnotherUserIsIgnored) {
    ProgramCopy copy("copy", settingsID, [](const std::string&, auto answer) { answer(::getuid() + 1); });
    auto caller = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "caller");
    ASSERT_TRUE(DBusApplicationRequests::requestQuit(caller, copy.bus.baseService().toStdString()));
    EXPECT_TRUE(runUntil([&] { return !copy.errors.empty(); }));
    EXPECT_EQ(copy.quits, 0);
    QDBusConnection::disconnectFromBus("caller");
}

// A bundle whose program writes its arguments, one a line, to "<bundle>/arguments".
std::filesystem::path makeBundle(const std::filesystem::path& folder,
                                 const std::string& executable = "Tool") {
    auto bundle = folder / "My Tool.app";
    std::filesystem::create_directories(bundle / "Contents" / "MacOS");
    std::ofstream(bundle / "Contents" / "Info.plist")
        << R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><dict>)"
        << "<key>CFBundleIdentifier</key><string>com.example.tool</string>"
        << "<key>CFBundleName</key><string>My Tool</string>"
        << "<key>CFBundleExecutable</key><string>" << executable << "</string></dict></plist>";
    auto program = bundle / "Contents" / "MacOS" / "Tool";
    std::ofstream(program)
        << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$(dirname "
           "\"$0\")/../../arguments.tmp\"\n"
           "mv \"$(dirname \"$0\")/../../arguments.tmp\" \"$(dirname \"$0\")/../../arguments\"\n";
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    return bundle;
}

std::string readFile(const std::filesystem::path& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

TEST(HostWorkspace, OpeningABundleStartsItsProgramWithTheArguments) {
    test::TempDir dir;
    auto bundle = makeBundle(dir.path());
    HostDispatch dispatch;
    HostWorkspace workspace(dispatch, {});
    OpenConfiguration configuration;
    configuration.createsNewApplicationInstance = true;
    configuration.arguments = {"--onboarding", "two words", "it's \"quoted\""};
    std::optional<RunningApplication> opened;
    std::optional<std::string> error;
    bool done = false;
    workspace.openApplication(bundle, configuration, [&](const auto& app, const auto& e) {
        opened = app;
        error = e;
        done = true;
    });
    ASSERT_TRUE(runUntil([&] { return done; }));
    ASSERT_TRUE(opened) << error.value_or("");
    EXPECT_GT(opened->pid, 0);
    EXPECT_EQ(opened->bundleIdentifier, "com.example.tool");
    EXPECT_EQ(opened->localizedName, "My Tool");
    ASSERT_TRUE(runUntil([&] { return std::filesystem::exists(bundle / "arguments"); }));
    EXPECT_EQ(readFile(bundle / "arguments"), "--onboarding\ntwo words\nit's \"quoted\"\n");
}

// A copy of the settings program whose process sleeps for as long as its marker file exists.
std::filesystem::path makeSettingsBundle(const std::filesystem::path& folder) {
    auto bundle = folder / "Tonwell Settings.app";
    std::filesystem::create_directories(bundle / "Contents" / "MacOS");
    std::ofstream(bundle / "Contents" / "Info.plist")
        << R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><dict>)"
        << "<key>CFBundleIdentifier</key><string>" << settingsID << "</string>"
        << "<key>CFBundleExecutable</key><string>Settings</string></dict></plist>";
    auto program = bundle / "Contents" / "MacOS" / "Settings";
    std::ofstream(program)
        << "#!/bin/sh\nwhile [ -e \"$(dirname \"$0\")/../../running\" ]; do sleep 0.05; done\n";
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    std::ofstream(bundle / "running");
    return bundle;
}

// A copy opened here runs from the moment it starts, long before it takes its name: it is listed at once,
// and asked to quit before it has a name, it is asked once it has one. One that ends without ever taking
// a name is listed no more.
TEST(HostWorkspace, ACopyOpenedHereIsListedAtOnceAndAskedToQuitOnceItHasAName) {
    test::TempDir dir;
    auto bundle = makeSettingsBundle(dir.path());
    HeldAnswers daemon;
    HostDispatch dispatch;
    HostWorkspace workspace(dispatch, {settingsID}, QDBusConnection::sessionBus(), daemon.questions());
    OpenConfiguration configuration;
    configuration.createsNewApplicationInstance = true;
    std::optional<RunningApplication> opened;
    workspace.openApplication(bundle, configuration, [&](const auto& app, const auto&) { opened = app; });
    ASSERT_EQ(workspace.runningApplications(settingsID).size(), 1u);
    const ProcessID pid = workspace.runningApplications(settingsID)[0].pid;
    ASSERT_TRUE(runUntil([&] { return opened.has_value(); }));
    EXPECT_EQ(opened->pid, pid);
    EXPECT_TRUE(workspace.terminate(*opened));

    // It takes the name: the daemon tells its process, and the request goes out to it.
    ProgramCopy copy("copy", settingsID);
    ASSERT_TRUE(runUntil([&] { return daemon.processes.size() == 1; }));
    EXPECT_EQ(copy.quits, 0);
    daemon.processes[0].second(unsigned(pid));
    EXPECT_THAT(pids(workspace), ElementsAre(pid));
    EXPECT_TRUE(runUntil([&] { return copy.quits == 1; }));

    // Another opened copy that ends before it has a name.
    std::filesystem::remove(bundle / "running");
    workspace.openApplication(bundle, configuration, [](const auto&, const auto&) {});
    EXPECT_TRUE(runUntil([&] { return pids(workspace).size() == 1; }));
    EXPECT_THAT(pids(workspace), ElementsAre(pid));
}

// A copy opened here is known by its process's start as well as its id: once the id belongs to a later
// process (the copy ended before it took a name, and the system gave its id to another), the copy is not
// listed, and a quit asked of it goes nowhere, so that opening the settings again does not wait for it.
TEST(HostWorkspace, AnotherProcessGivenTheIdOfAnEndedCopyIsNotTakenForIt) {
    test::TempDir dir;
    auto bundle = makeSettingsBundle(dir.path());
    std::map<ProcessID, std::uint64_t> laterProcesses;
    auto processStart = [&](ProcessID pid) -> std::optional<std::uint64_t> {
        auto later = laterProcesses.find(pid);
        return later != laterProcesses.end() ? later->second : 1000;
    };
    HeldAnswers daemon;
    HostDispatch dispatch;
    HostWorkspace workspace(dispatch, {settingsID}, QDBusConnection::sessionBus(), daemon.questions(),
                            processStart);
    OpenConfiguration configuration;
    configuration.createsNewApplicationInstance = true;
    workspace.openApplication(bundle, configuration, [](const auto&, const auto&) {});
    ASSERT_EQ(workspace.runningApplications(settingsID).size(), 1u);
    const auto copy = workspace.runningApplications(settingsID)[0];

    laterProcesses[copy.pid] = 2000;
    EXPECT_THAT(workspace.runningApplications(settingsID), IsEmpty());
    EXPECT_FALSE(workspace.runningApplication(copy.pid));
    EXPECT_FALSE(workspace.terminate(copy));
    std::filesystem::remove(bundle / "running");
}

TEST(HostWorkspace, OpeningWhatIsNoRunnableBundleFails) {
    test::TempDir dir;
    const struct {
        const char* name;
        std::function<std::filesystem::path()> make;
    } cases[] = {
        {"missing", [&] { return dir.path() / "Nothing.app"; }},
        {"executable outside the bundle", [&] { return makeBundle(dir.path() / "a", "../../../x"); }},
        {"executable missing", [&] { return makeBundle(dir.path() / "b", "Other"); }},
    };
    HostDispatch dispatch;
    HostWorkspace workspace(dispatch, {});
    for (const auto& c : cases) {
        std::optional<std::string> error;
        bool done = false;
        workspace.openApplication(c.make(), {}, [&](const auto& app, const auto& e) {
            EXPECT_FALSE(app);
            error = e;
            done = true;
        });
        ASSERT_TRUE(runUntil([&] { return done; })) << c.name;
        EXPECT_TRUE(error && !error->empty()) << c.name;
    }
}

} // namespace
} // namespace tw::host
