/*
 * Helps the host tests drive the Qt event loop until a condition holds, wait for asynchronous HTTP
 * completions, and run this same test binary as a helper process chosen by a --helper-<name>
 * argument. It also builds property-list fixtures: one value of every type, deep XML and binary
 * nesting, and a binary list whose shared references multiply when copied. The binary builders
 * assemble the objects, an offset table and a 32-byte trailer by hand. The helpers post D-Bus
 * notifications, write to a plist store, or destroy a dispatch while it is in use, and runHelper
 * maps the helper name to one of them.
 */
#include "tests/host/HostTestSupport.h"

#include "Platform/Host/DBusDistributedNotificationCenter.h"
#include "Platform/Host/HostDispatch.h"
#include "Platform/Host/PlistFileStore.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <iostream>
#include <thread>

namespace tw::host::test {

bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    QDeadlineTimer deadline(timeout);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    // done is asked once more, so the result reflects the state after the last pass of events and
    // not only why the loop stopped.
    return done();
}

std::optional<HttpResponse> sendAndWait(HttpClient& client, HttpRequest request) {
    std::optional<HttpResponse> response;
    // inCall stays true for the duration of send; a completion that runs inside send sees it and
    // sets calledWithin.
    bool inCall = true;
    bool calledWithin = false;
    client.send(std::move(request), [&](HttpResponse r) {
        calledWithin = inCall;
        response = std::move(r);
    });
    inCall = false;
    EXPECT_FALSE(calledWithin) << "the completion ran within send";
    // If nothing arrives within 20 seconds, response stays empty and the caller gets nullopt.
    runUntil([&] { return response.has_value(); }, std::chrono::seconds(20));
    return response;
}

std::unique_ptr<QProcess> startHelper(const std::string& name, const QStringList& args) {
    auto process = std::make_unique<QProcess>();
    // The helper writes to the test's own stdout and stderr, so its messages show up in the test
    // log.
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    // Relaunches this binary with --helper-<name> first; main hands that argument to runHelper.
    process->start(QCoreApplication::applicationFilePath(),
                   QStringList{QString::fromStdString("--helper-" + name)} + args);
    return process;
}

int finish(QProcess& helper, std::chrono::milliseconds timeout) {
    // waitForFinished answers false for a helper whose end the event loop has already seen.
    if (helper.state() != QProcess::NotRunning &&
        !helper.waitForFinished(static_cast<int>(timeout.count()))) {
        // A helper that ran past the timeout is killed and reaped, and is reported as -1.
        helper.kill();
        helper.waitForFinished();
        return -1;
    }
    // A crash gives -1; a normal exit gives the helper's own exit code.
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
    // For depth 2 this gives ...<key>deep</key><array><array></array></array></dict></plist>.
    std::string xml = "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>deep</key>";
    for (int i = 0; i < depth; ++i)
        xml += "<array>";
    for (int i = 0; i < depth; ++i)
        xml += "</array>";
    return xml + "</dict></plist>";
}

namespace {
// A binary property list of `objects`, object 0 at the top, with 4-byte offsets and references.
std::string binaryPlist(const std::vector<std::string>& objects) {
    // Writes the low `size` bytes of value, most significant first: bigEndian(0x0102, 4) gives 00
    // 00 01 02.
    auto bigEndian = [](std::uint64_t value, int size) {
        std::string out(static_cast<std::size_t>(size), '\0');
        for (int i = size - 1; i >= 0; --i, value >>= 8)
            out[static_cast<std::size_t>(i)] = static_cast<char>(value & 0xff);
        return out;
    };
    std::string out = "bplist00";
    std::vector<std::uint64_t> offsets;
    for (const auto& object : objects) {
        // Each offset is the object's byte position counted from the start of the file, header
        // included.
        offsets.push_back(out.size());
        out += object;
    }
    auto table = out.size();
    for (auto offset : offsets)
        out += bigEndian(offset, 4);
    // The trailer is six zero bytes, an offset size of 4 and a reference size of 4, then three
    // 8-byte fields: the object count, top object 0, and the position of the offset table.
    out += std::string(6, '\0') + '\4' + '\4';
    return out + bigEndian(objects.size(), 8) + bigEndian(0, 8) + bigEndian(table, 8);
}

// A 4-byte big-endian object reference, matching the reference size written in the trailer.
std::string ref(std::uint32_t object) {
    return {static_cast<char>(object >> 24), static_cast<char>(object >> 16), static_cast<char>(object >> 8),
            static_cast<char>(object)};
}

// Objects 0 and 1: a dictionary whose only key, `key`, holds object 2.
std::vector<std::string> dictionaryAbove(const std::string& key) {
    // 0xD1 is a one-entry dictionary with key reference 1 and value reference 2. The key is an
    // ASCII string whose length sits in the low four bits of its marker, so keys must be shorter
    // than 15 bytes: "deep" gives 0x54.
    return {"\xD1" + ref(1) + ref(2), static_cast<char>(0x50 + key.size()) + key};
}
} // namespace

std::string nestedBinaryPlist(int depth) {
    auto objects = dictionaryAbove("deep");
    for (int i = 0; i < depth - 1; ++i)
        objects.push_back("\xA1" + ref(static_cast<std::uint32_t>(objects.size() + 1)));
    objects.push_back("\xA0");
    return binaryPlist(objects);
}

std::string binaryDictionary(const std::string& key, const std::string& value) {
    // key and value are inserted as already-encoded objects, marker bytes included.
    return binaryPlist({"\xD1" + ref(1) + ref(2), key, value});
}

std::string sharedReferenceBomb(int levels) {
    auto objects = dictionaryAbove("bomb");
    for (int i = 0; i < levels; ++i) {
        auto next = ref(static_cast<std::uint32_t>(objects.size() + 1));
        // Both references point to the same next object. With 2 levels, object 2 refers twice to
        // object 3, and object 3 refers twice to the empty array at object 4.
        objects.push_back("\xA2" + next + next);
    }
    objects.push_back("\xA0");
    return binaryPlist(objects);
}

namespace {
// --helper-store-writer <folder> <domain> <prefix> <count>: writes <prefix>.<i> = i, one write each.
int storeWriter(char** args) {
    // Store messages go to stderr, which the test's log shows because the channels are forwarded.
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
    // Reading until end of input keeps the connection on the bus until the test closes the
    // helper's stdin.
    while (std::getline(std::cin, line)) {
    }
    return 0;
}

// --helper-post-and-quit <name> <object> <confirmWith>: posts one notification and quits at once, as the
// settings program does when it closes.
int postAndQuit(char** args) {
    DBusCenterOptions options;
    options.confirmWith = args[2];
    options.confirmTimeout = std::chrono::seconds(20);
    DBusDistributedNotificationCenter center(QDBusConnection::sessionBus(), {}, options);
    center.post({args[0], std::string(args[1]), {{"value", false}}});
    // Returning right after post ends the process at once; nothing waits for delivery.
    return 0;
}
} // namespace

// --helper-dispatch-teardown: destroys a dispatch while work on one of its queues asks it for another queue.
int dispatchTeardown() {
    auto dispatch = std::make_unique<HostDispatch>();
    auto* raw = dispatch.get();
    std::atomic<bool> destroying = false;
    // The task spins until destruction has begun, then sleeps so the destructor gets ahead of it.
    dispatch->queue("com.marbleford.first")->async([&destroying, raw] {
        while (!destroying)
            std::this_thread::yield();
        // Lets the destructor reach its joins first.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // raw points to the dispatch being destroyed, so this queue request arrives in the middle
        // of its destruction.
        raw->queue("com.marbleford.second")->async([] {});
    });
    destroying = true;
    dispatch.reset();
    return 0;
}

int runHelper(int argc, char** argv) {
    // argv[1] is expected to begin with --helper-; skipping that prefix leaves the name, for
    // example store-writer.
    std::string name = argv[1] + std::strlen("--helper-");
    // argc counts the program, the --helper argument and the helper's arguments: four for
    // store-writer makes 6, and argv + 2 points to the first of them.
    if (name == "store-writer" && argc == 6)
        return storeWriter(argv + 2);
    if (name == "post" && argc == 4)
        return post(argv + 2);
    if (name == "post-and-quit" && argc == 5)
        return postAndQuit(argv + 2);
    if (name == "dispatch-teardown")
        return dispatchTeardown();
    std::cerr << "unknown helper " << name << "\n";
    // An unknown name or a wrong argument count exits with 2, and finish passes that code on.
    return 2;
}

} // namespace tw::host::test
