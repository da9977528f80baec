#include "tests/host/HostTestSupport.h"

#include "Platform/Host/DBusDistributedNotificationCenter.h"
#include "Platform/Host/HostDispatch.h"
#include "Platform/Host/PlistFileStore.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <thread>

namespace tw::host::test {

bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    QDeadlineTimer deadline(timeout);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    return done();
}

std::unique_ptr<QProcess> startHelper(const std::string& name, const QStringList& args) {
    auto process = std::make_unique<QProcess>();
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->start(QCoreApplication::applicationFilePath(),
                   QStringList{QString::fromStdString("--helper-" + name)} + args);
    return process;
}

int finish(QProcess& helper, std::chrono::milliseconds timeout) {
    if (!helper.waitForFinished(static_cast<int>(timeout.count()))) {
        helper.kill();
        helper.waitForFinished();
        return -1;
    }
    return helper.exitStatus() == QProcess::NormalExit ? helper.exitCode() : -1;
}

PlistDictionary everyType() {
    using namespace std::chrono;
    return {
        {"bool", true},
        {"false", false},
        {"int", std::int64_t{-9'000'000'000}},
        {"real", 0.1},
        {"string", "Köpfhörer \"1\" <&>"},
        {"empty", ""},
        {"data", PlistData{0, 1, 2, 0xff, 0}},
        {"date", PlistDate{system_clock::time_point(seconds(1'765'000'000))}},
        {"array", PlistArray{1, "two", PlistArray{}, PlistDictionary{{"k", 3.5}}}},
        {"dict", PlistDictionary{{"nested", PlistDictionary{{"deep", PlistArray{false}}}}, {"n", 7}}},
    };
}

std::string nestedPlist(int depth) {
    std::string xml = "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>deep</key>";
    for (int i = 0; i < depth; ++i)
        xml += "<array>";
    for (int i = 0; i < depth; ++i)
        xml += "</array>";
    return xml + "</dict></plist>";
}

namespace {
// --helper-store-writer <folder> <domain> <prefix> <count>: writes <prefix>.<i> = i, one write each.
int storeWriter(char** args) {
    PlistFileStore store(args[0], args[1], [](const std::string& m) { std::cerr << "store: " << m << "\n"; });
    int count = std::atoi(args[3]);
    for (int i = 0; i < count; ++i)
        store.set(std::string(args[2]) + "." + std::to_string(i), i);
    return 0;
}

// --helper-post <name> <object>: posts one notification with every value type as user info, then stays
// on the bus until its standard input closes, as a running program would.
int post(char** args) {
    auto bus = QDBusConnection::sessionBus();
    DBusDistributedNotificationCenter center(bus);
    center.post({args[0], std::string(args[1]), everyType()});
    std::string line;
    while (std::getline(std::cin, line)) {
    }
    return 0;
}
} // namespace

// --helper-dispatch-teardown: destroys a dispatch while work on one of its queues asks it for another queue.
int dispatchTeardown() {
    auto dispatch = std::make_unique<HostDispatch>();
    auto* raw = dispatch.get();
    std::atomic<bool> destroying = false;
    dispatch->queue("com.marbleford.first")->async([&destroying, raw] {
        while (!destroying)
            std::this_thread::yield();
        // Lets the destructor reach its joins first.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        raw->queue("com.marbleford.second")->async([] {});
    });
    destroying = true;
    dispatch.reset();
    return 0;
}

int runHelper(int argc, char** argv) {
    std::string name = argv[1] + std::strlen("--helper-");
    if (name == "store-writer" && argc == 6)
        return storeWriter(argv + 2);
    if (name == "post" && argc == 4)
        return post(argv + 2);
    if (name == "dispatch-teardown")
        return dispatchTeardown();
    std::cerr << "unknown helper " << name << "\n";
    return 2;
}

} // namespace tw::host::test
