/*
 * Checks the logger that Log::install builds from a system log, a bundle, a clock or dispatch, and
 * an optional home folder. Each Log::info or Log::error goes to the system log at once. When a
 * home is given, the line is also stamped at the call and written later, on the FileLog serial
 * queue, into a folder under Library/Logs in that home. LogTest builds all this from sim fakes
 * with a virtual clock whose FileLog queue a test can hold, and calls FileLog::flush before it
 * reads the file. ThreadedLogTest swaps in ThreadDispatch so that queue runs on real threads.
 */
#include "Core/FileLog.h"
#include "Core/Log.h"
#include "Platform/Sim/SimBundle.h"
#include "Platform/Sim/SimSystemLog.h"
#include "Platform/Sim/VirtualClock.h"
#include "Platform/ThreadSerialQueue.h"
#include "tests/support/TempDir.h"

#include <atomic>
#include <cctype>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <unistd.h>

namespace {

using namespace tw;
namespace fs = std::filesystem;
using sim::SimBundle;
using sim::SimQueue;
using sim::SimSystemLog;
using sim::VirtualClock;

// Reads the whole file as bytes; a file that does not exist opens nothing and gives an empty
// string.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Makes the parent folders first, so a test can seed a log file before the logger has made
// anything; an existing file is overwritten.
void writeFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// True for "2026-01-05T09:00:00.000Z": digits where digits belong, the separators in place.
bool isStamp(const std::string& text) {
    const std::string shape = "dddd-dd-ddTdd:dd:dd.dddZ";
    if (text.size() != shape.size())
        return false;
    // Each 'd' in the shape must be a digit and every other character must match exactly; the cast
    // keeps isdigit defined for bytes above 127.
    for (std::size_t i = 0; i < shape.size(); ++i)
        if (shape[i] == 'd' ? !std::isdigit(static_cast<unsigned char>(text[i])) : text[i] != shape[i])
            return false;
    return true;
}

// Splits on newlines; a final newline adds no empty entry, so two written lines give two entries.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

// The destructor resets Log, so no logger keeps using this fixture's clock, system log or bundle
// after they are destroyed.
class LogTest : public testing::Test {
protected:
    ~LogTest() override { Log::reset(); }

    test::TempDir home;
    VirtualClock clock;
    SimSystemLog systemLog;
    SimBundle bundle;
    // The log folder and its two generations: the file being written and the one it is rotated
    // into.
    const fs::path folder = home.path() / "Library" / "Logs" / "Tonwell";
    const fs::path current = folder / "Tonwell.log";
    const fs::path previous = folder / "Tonwell.1.log";

    // Passing the home turns on file logging; installing with std::nullopt instead leaves
    // Log::file() null.
    void install() { Log::install(systemLog, bundle, clock, home.path()); }
};

TEST_F(LogTest, MessagesGoToTheSystemLogAndToTheFileStampedWhenCalled) {
    install();
    // Holding the queue keeps the file writes waiting while the clock moves on, so the stamps
    // written can only come from the calls.
    clock.simQueue(FileLog::queueLabel).setMode(SimQueue::Mode::hold);
    ASSERT_EQ(Log::file()->url(), current);
    ASSERT_EQ(Log::file()->previous(), previous);
    EXPECT_FALSE(fs::exists(folder)); // nothing touched before the first line

    // The calls fall 1.5 s and then 63.75 s past the clock's epoch, which the file shows as
    // 09:00:01.500 and 09:01:03.750; the flush comes 10 s later still.
    clock.advance(1.5);
    Log::info("bluetooth: connected aa-bb");
    clock.advance(62.25);
    Log::error("volume tap failed\nsecond line");
    clock.advance(10); // the writes run later than the calls
    Log::file()->flush();

    // A message with a newline is written whole after one stamp and level, and a single newline
    // ends it.
    EXPECT_EQ(readFile(current), "2026-01-05T09:00:01.500Z INFO bluetooth: connected aa-bb\n"
                                 "2026-01-05T09:01:03.750Z ERROR volume tap failed\nsecond line\n");
    auto entries = systemLog.entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].level, SystemLog::Level::info);
    EXPECT_EQ(entries[1].level, SystemLog::Level::error);
    EXPECT_EQ(entries[1].message, "volume tap failed\nsecond line");
    EXPECT_EQ(entries[0].subsystem, "com.marbleford.tonwell");
    EXPECT_EQ(entries[0].category, "core");
}

// With no home folder only the system log receives lines; each round installs again without a
// reset, replacing the logger of the round before.
TEST_F(LogTest, SubsystemIsTheBundleIdentifierOrTheAgentsWhenThereIsNone) {
    const std::pair<std::optional<std::string>, std::string> cases[] = {
        {"com.example.helper", "com.example.helper"},
        {std::nullopt, "com.marbleford.tonwell"},
    };
    for (const auto& [identifier, subsystem] : cases) {
        bundle.setIdentifier(identifier);
        systemLog.clear();
        Log::install(systemLog, bundle, clock, std::nullopt);
        Log::info("hello");
        EXPECT_EQ(Log::file(), nullptr);
        ASSERT_EQ(systemLog.entries().size(), 1u);
        EXPECT_EQ(systemLog.entries()[0].subsystem, subsystem);
    }
    // After a reset a call reaches nothing: the count stays at the one entry left from the last
    // round.
    Log::reset();
    Log::info("dropped");
    EXPECT_EQ(systemLog.entries().size(), 1u);
}

// Each case adds an offset to the clock's default epoch: 1,999 µs gives .001 and not .002, so
// milliseconds are cut; 15 h 59 min 59.005 s past 09:00 crosses midnight into the next day in UTC.
TEST_F(LogTest, StampIsUtcWithMillisecondsCutNotRounded) {
    using namespace std::chrono;
    const auto epoch = VirtualClock::defaultEpoch();
    const std::pair<system_clock::duration, const char*> cases[] = {
        {seconds(0), "2026-01-05T09:00:00.000Z"},
        {microseconds(1'999), "2026-01-05T09:00:00.001Z"},
        {microseconds(999'999), "2026-01-05T09:00:00.999Z"},
        {hours(15) + minutes(59) + seconds(59) + milliseconds(5), "2026-01-06T00:59:59.005Z"},
    };
    for (const auto& [offset, text] : cases)
        EXPECT_EQ(FileLog::stamp(epoch + offset), text);
}

// Each install reopens the same file and appends, and each reset writes out what was queued, so
// the seeded line, 'first' and 'second' make three lines.
TEST_F(LogTest, AppendsToTheFileOfTheLastRun) {
    writeFile(current, "2026-01-04T08:00:00.000Z INFO old run\n");
    install();
    Log::info("first");
    Log::reset();
    install();
    Log::info("second");
    Log::reset();

    auto all = lines(readFile(current));
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0], "2026-01-04T08:00:00.000Z INFO old run");
    EXPECT_EQ(all[2], "2026-01-05T09:00:00.000Z INFO second");
}

// The limit is inclusive: a file of exactly 1,000,000 bytes after the line stays put, and one byte
// more rotates it.
TEST_F(LogTest, RotatesOnlyWhenALineTakesTheFileBeyondOneMillionBytes) {
    const std::string line = "2026-01-05T09:00:00.000Z INFO twenty-two bytes msg\n";
    struct Case {
        std::uint64_t sizeAfterLine;
        bool rotates;
    };
    const Case cases[] = {{1'000'000, false}, {1'000'001, true}, {1'000'010, true}};
    for (const auto& c : cases) {
        std::error_code ignored;
        // Each round starts with no folder, then seeds both generations itself.
        fs::remove_all(folder, ignored);
        // Filler of 'x' sized so that the file holds exactly sizeAfterLine bytes once the logged
        // line is added.
        const std::string before(c.sizeAfterLine - line.size(), 'x');
        writeFile(current, before);
        writeFile(previous, "an older generation\n");
        install();

        Log::info("twenty-two bytes msg");
        Log::file()->flush();

        // Rotation renames the current file, line included, over the previous one; no current file
        // exists until the next line, and files() lists only what exists, previous first.
        if (c.rotates) {
            EXPECT_FALSE(fs::exists(current)) << c.sizeAfterLine;
            EXPECT_EQ(fs::file_size(previous), c.sizeAfterLine);
            EXPECT_EQ(readFile(previous), before + line); // the old generation is replaced
            EXPECT_EQ(Log::file()->files(), std::vector<fs::path>{previous});

            Log::info("next");
            Log::file()->flush();
            EXPECT_EQ(readFile(current), "2026-01-05T09:00:00.000Z INFO next\n");
            EXPECT_EQ(Log::file()->files(), (std::vector<fs::path>{previous, current}));
        } else {
            // Without rotation the line is appended in place and the older generation is left
            // alone.
            EXPECT_EQ(fs::file_size(current), c.sizeAfterLine);
            EXPECT_EQ(readFile(previous), "an older generation\n");
        }
        Log::reset();
    }
}

// Before the first line nothing has been created, so files() is empty rather than listing paths
// that do not exist.
TEST_F(LogTest, FilesListsOnlyWhatExists) {
    install();
    EXPECT_TRUE(Log::file()->files().empty());
    Log::info("start");
    Log::file()->flush();
    EXPECT_EQ(Log::file()->files(), std::vector<fs::path>{current});
}

TEST_F(LogTest, FileErrorsDropLinesSilentlyUntilAnOpenSucceeds) {
    // A plain file named Library stops the log folder from being made, so opening the log file
    // fails.
    writeFile(home.path() / "Library", "a file where the folder should be");
    install();
    Log::info("lost");
    Log::file()->flush();
    EXPECT_FALSE(fs::exists(current));
    // The failed line still reaches the system log, and the file failure adds no entry of its own.
    EXPECT_EQ(systemLog.messages(), std::vector<std::string>{"lost"}); // nothing about the file itself

    // With the blocker gone the next line opens the file: a failed open is not final.
    fs::remove(home.path() / "Library");
    Log::info("kept");
    Log::file()->flush();
    EXPECT_EQ(readFile(current), "2026-01-05T09:00:00.000Z INFO kept\n");
}

TEST_F(LogTest, AFolderDeletedWhileRunningIsMadeAgainOnlyAfterTheNextRotation) {
    install();
    Log::info("kept");
    Log::file()->flush();
    // A second name for the open file, so that its contents can be read once the folder is gone.
    const fs::path stillOpen = home.path() / "still-open.log";
    // The hard link keeps the file's data reachable under a second name after the folder holding
    // the first name is removed.
    fs::create_hard_link(current, stillOpen);

    // The logger keeps its file open, so later lines go into the unlinked file and the folder is
    // not made again.
    fs::remove_all(folder);
    Log::info("into the deleted file");
    Log::file()->flush();
    EXPECT_FALSE(fs::exists(folder));
    std::string written = "2026-01-05T09:00:00.000Z INFO kept\n"
                          "2026-01-05T09:00:00.000Z INFO into the deleted file\n";
    EXPECT_EQ(readFile(stillOpen), written);

    // A line that takes the deleted file past the limit rotates it (the renames fail, unseen); the next
    // line makes the folder and a new file.
    const std::string big(FileLog::maxBytes, 'x');
    Log::info(big);
    Log::file()->flush();
    EXPECT_FALSE(fs::exists(folder));
    Log::info("after the rotation");
    Log::file()->flush();
    EXPECT_EQ(readFile(current), "2026-01-05T09:00:00.000Z INFO after the rotation\n");
    // No previous generation exists, because the rename into the deleted folder failed.
    EXPECT_FALSE(fs::exists(previous));
    written += "2026-01-05T09:00:00.000Z INFO " + big + "\n";
    EXPECT_EQ(readFile(stillOpen), written); // the rotated file took the long line and no more
}

// A dispatch whose serial queues are real threads, for logging from several threads at once.
class ThreadDispatch : public Dispatch {
public:
    double now() const override {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    }
    std::chrono::system_clock::time_point date() const override { return std::chrono::system_clock::now(); }
    // Any use of the main queue throws and so fails the test; only the clocks and serial queues
    // are provided.
    void async(Work) override { throw std::logic_error("no main queue here"); }
    CancellableRef after(double, Work) override { throw std::logic_error("no main queue here"); }
    CancellableRef every(double, double, Work) override { throw std::logic_error("no main queue here"); }
    SerialQueueRef queue(const std::string& label) override {
        // The lock lets threads ask for queues at once; each label gets one ThreadSerialQueue,
        // made on first request and shared after that.
        std::lock_guard lock(mutex_);
        auto& q = queues_[label];
        if (!q)
            q = std::make_shared<ThreadSerialQueue>(label);
        return q;
    }

private:
    std::mutex mutex_;
    std::map<std::string, SerialQueueRef> queues_;
};

// Like LogTest but with real threads and real time; the destructor resets Log before the dispatch
// and fakes it holds are destroyed.
class ThreadedLogTest : public testing::Test {
protected:
    ~ThreadedLogTest() override { Log::reset(); }
    test::TempDir home;
    ThreadDispatch dispatch;
    SimSystemLog systemLog;
    SimBundle bundle;
};

TEST_F(ThreadedLogTest, TwoThreadsLoggingAtOnceGiveWholeLinesInCallOrder) {
    Log::install(systemLog, bundle, dispatch, home.path());
    constexpr int perThread = 2000;
    auto run = [](char who) {
        for (int i = 0; i < perThread; ++i)
            (i % 2 ? Log::error : Log::info)(std::string("thread ") + who + " line " + std::to_string(i));
    };
    std::thread a(run, 'a'), b(run, 'b');
    a.join();
    b.join();
    Log::reset(); // waits for the queued lines

    std::map<char, int> next{{'a', 0}, {'b', 0}};
    std::map<char, std::string> lastStamp;
    for (const auto& line : lines(readFile(home.path() / "Library/Logs/Tonwell/Tonwell.log"))) {
        // "<stamp> INFO thread a line 0", "<stamp> ERROR thread a line 1", ...
        std::istringstream words(line);
        std::string stamp, level, thread, who, lineWord;
        int number = -1;
        // A whole line parses into exactly these six words; the eof check fails for any line with
        // more after the number, as two lines run together would have.
        words >> stamp >> level >> thread >> who >> lineWord >> number;
        ASSERT_TRUE(isStamp(stamp) && thread == "thread" && (who == "a" || who == "b") &&
                    lineWord == "line" && words.eof())
            << line;
        // Each thread's numbers must come as 0, 1, 2 and on, with none missing or out of order,
        // though the two threads' lines may interleave.
        EXPECT_EQ(number, next[who[0]]++) << line;
        EXPECT_EQ(level, number % 2 ? "ERROR" : "INFO") << line;
        // The fixed-width stamp sorts as text in time order, so string comparison checks that a
        // thread's stamps never go back; the first comparison is against an empty string.
        EXPECT_LE(lastStamp[who[0]], stamp) << line; // each thread's stamps are those of its calls, in order
        lastStamp[who[0]] = stamp;
    }
    EXPECT_EQ(next['a'], perThread);
    EXPECT_EQ(next['b'], perThread);
    EXPECT_EQ(systemLog.entries().size(), 2u * perThread);
}

// While two threads log without pause, the main thread installs and resets 50 times; whatever
// lines do get written must each be whole.
TEST_F(ThreadedLogTest, InstallAndResetWhileOtherThreadsLog) {
    std::atomic<bool> stop = false;
    auto run = [&] {
        while (!stop)
            Log::info("busy");
    };
    std::thread a(run), b(run);
    for (int i = 0; i < 50; ++i) {
        SimSystemLog fresh; // lives only for this round: reset must leave no logger using it
        Log::install(fresh, bundle, dispatch, home.path());
        std::this_thread::yield();
        Log::reset();
    }
    stop = true;
    a.join();
    b.join();

    // Every line must be a 24-character stamp followed by exactly ' INFO busy', so no line is torn
    // or mixed with another; if no line was written, nothing is checked.
    for (const auto& line : lines(readFile(home.path() / "Library/Logs/Tonwell/Tonwell.log")))
        ASSERT_EQ(line.substr(24), " INFO busy");
}

} // namespace
