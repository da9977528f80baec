/*
 * Tests the file-backed key-value store for one domain: values round-trip through an owner-only
 * XML file, other stores on the same file see each change on their next read, and concurrent
 * writers in threads and processes lose no keys. The fixture opens stores on a temporary folder
 * and collects every error message they report, so tests can require none, or exactly one naming
 * the key or the file set aside. Unreadable files are moved aside once under a "corrupt-" name and
 * the domain then reads as empty. Leftover temporary files of a dead write are removed, and values
 * that would read back changed are refused and reported without blocking the rest.
 */
#include "Platform/Host/PlistFileStore.h"
#include "tests/host/HostTestSupport.h"

#include <atomic>
#include <fstream>
#include <gtest/gtest.h>
#include <mutex>
#include <sstream>
#include <thread>

namespace tw::host {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

constexpr const char* domain = "com.marbleford.test";

class PlistFileStoreTest : public ::testing::Test {
protected:
    // Each call makes an independent store on the same file; the error callback takes a lock
    // because several tests call open from other threads.
    std::unique_ptr<PlistFileStore> open() {
        return std::make_unique<PlistFileStore>(dir.path() / "tonwell", domain, [this](const std::string& m) {
            std::lock_guard lock(errorsMutex);
            errors.push_back(m);
        });
    }
    // The path the store is expected to use: the folder, then the domain with ".plist".
    fs::path file() const { return dir.path() / "tonwell" / (std::string(domain) + ".plist"); }
    void writeFile(const std::string& bytes) {
        fs::create_directories(file().parent_path());
        std::ofstream(file(), std::ios::binary | std::ios::trunc) << bytes;
    }
    // Lists files the store has set aside, matched by the "<domain>.plist.corrupt-" prefix; other
    // files in the folder are ignored.
    std::vector<fs::path> setAside() const {
        std::vector<fs::path> out;
        for (const auto& e : fs::directory_iterator(file().parent_path()))
            if (e.path().filename().string().starts_with(std::string(domain) + ".plist.corrupt-"))
                out.push_back(e.path());
        return out;
    }
    static std::string contents(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // Removed with its contents at the end of each test, so each test starts with no file.
    TempDir dir;
    std::mutex errorsMutex;
    std::vector<std::string> errors;
};

TEST_F(PlistFileStoreTest, EveryValueTypeRoundTripsThroughTheFile) {
    auto values = test::everyType();
    // The integer extremes and a value near the smallest normal double check that nothing is
    // clamped or rounded on the way through the text file.
    values["intMax"] = std::numeric_limits<std::int64_t>::max();
    values["intMin"] = std::numeric_limits<std::int64_t>::min();
    values["tiny"] = 1e-300;
    {
        auto writer = open();
        for (const auto& [key, value] : values)
            writer->set(key, value);
        // Set then removed: the removal must reach the file, not only the writer's memory.
        writer->set("gone", "soon");
        writer->remove("gone");
    }
    auto reader = open();
    for (const auto& [key, value] : values) {
        auto read = reader->object(key);
        ASSERT_TRUE(read) << key;
        EXPECT_EQ(*read, value) << key;
    }
    EXPECT_FALSE(reader->object("gone"));
    EXPECT_TRUE(reader->boolean("bool"));
    EXPECT_EQ(reader->integer("int"), -9'000'000'000);
    EXPECT_TRUE(errors.empty());
    // An XML property list, and only the owner may read it.
    EXPECT_NE(contents(file()).find("<plist version=\"1.0\">"), std::string::npos);
    // Only permission bits are compared, so the file must be mode 0600 and nothing more.
    EXPECT_EQ(fs::status(file()).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(PlistFileStoreTest, AbsentFileIsAnEmptyDomainAndIsNotCreatedByReads) {
    auto store = open();
    EXPECT_FALSE(store->object("anything"));
    EXPECT_FALSE(store->boolean("anything"));
    // Syncing with nothing changed succeeds without creating the file, and so does removing an
    // absent key.
    EXPECT_TRUE(store->synchronize());
    store->remove("anything");
    EXPECT_FALSE(fs::exists(file()));
    EXPECT_TRUE(errors.empty());
}

TEST_F(PlistFileStoreTest, TemporaryFilesOfADeadWriteAreRemovedOnFirstUse) {
    writeFile("<plist version=\"1.0\"><dict><key>kept</key><true/></dict></plist>");
    auto folder = file().parent_path();
    auto prefix = std::string(domain) + ".plist.";
    // These names are the domain's prefix, "tmp-" and exactly six letters or digits.
    const std::string leftovers[] = {prefix + "tmp-Ab12Cd", prefix + "tmp-zzzzzz"};
    // Near misses that must survive: the lock and corrupt siblings, a seven-character suffix,
    // another domain's temporary file and an unrelated file.
    const std::string others[] = {prefix + "lock", prefix + "corrupt-20260101T000000Z",
                                  prefix + "tmp-Ab12Cd7", "com.marbleford.other.plist.tmp-Ab12Cd",
                                  "notes.txt"};
    for (const auto& name : leftovers)
        std::ofstream(folder / name) << "half a write";
    for (const auto& name : others)
        std::ofstream(folder / name) << "not ours to remove";

    // The first read triggers the cleanup and still reads the real file's value.
    EXPECT_TRUE(open()->boolean("kept"));
    for (const auto& name : leftovers)
        EXPECT_FALSE(fs::exists(folder / name)) << name;
    for (const auto& name : others)
        EXPECT_TRUE(fs::exists(folder / name)) << name;
    EXPECT_TRUE(errors.empty());
}

TEST_F(PlistFileStoreTest, ChangesByAnotherWriterAreSeenOnTheNextRead) {
    auto a = open();
    auto b = open();
    a->set("key", "one");
    // b has never written, yet reads a's value at once, so each read checks the file for changes.
    EXPECT_EQ(b->string("key"), "one");
    b->set("key", "two");
    EXPECT_EQ(a->string("key"), "two");
    b->remove("key");
    EXPECT_FALSE(a->object("key"));

    // Replaced behind both stores with a file of the same size, in the same clock tick: the new inode
    // tells them apart.
    a->set("key", "aaa");
    EXPECT_EQ(b->string("key"), "aaa");
    auto same = contents(file());
    auto at = same.find("aaa");
    // "aaa" becomes "bbb", so the new file has the same size as the old one.
    same.replace(at, 3, "bbb");
    auto temp = file().string() + ".new";
    std::ofstream(temp, std::ios::binary) << same;
    // Copying the old modification time leaves the inode, which changes with the rename, as the
    // only difference a store can notice.
    fs::last_write_time(temp, fs::last_write_time(file()));
    fs::rename(temp, file());
    EXPECT_EQ(a->string("key"), "bbb");
    EXPECT_EQ(b->string("key"), "bbb");
}

TEST_F(PlistFileStoreTest, WriterKeepsKeysAnotherWriterAddedMeanwhile) {
    auto a = open();
    auto b = open();
    a->set("a", 1);
    b->set("b", 2);
    // Written from a's view, which predates b's key; a write must merge with the file as it now
    // stands, or "b" would be lost.
    a->set("a", 3); // a has not read since b wrote
    auto c = open();
    EXPECT_EQ(c->integer("a"), 3);
    EXPECT_EQ(c->integer("b"), 2);
}

struct CorruptCase {
    const char* name;
    std::string bytes;
};

class CorruptFileTest : public PlistFileStoreTest, public ::testing::WithParamInterface<CorruptCase> {};

// Two stores read the same bad file: the first moves it aside, and neither reports it a second
// time.
TEST_P(CorruptFileTest, IsKeptAsideOnceAndTheDomainReadsEmpty) {
    writeFile(GetParam().bytes);
    auto a = open();
    auto b = open();
    EXPECT_FALSE(a->object("key"));
    EXPECT_FALSE(b->object("key"));
    EXPECT_FALSE(a->object("key"));
    EXPECT_FALSE(fs::exists(file()));
    auto aside = setAside();
    ASSERT_EQ(aside.size(), 1u);
    // The set-aside copy holds the original bytes unchanged.
    EXPECT_EQ(contents(aside[0]), GetParam().bytes);
    ASSERT_EQ(errors.size(), 1u);
    // The one error message names the set-aside file, so it can be found.
    EXPECT_NE(errors[0].find(aside[0].filename().string()), std::string::npos) << errors[0];

    // Writing starts a fresh file; the set-aside one stays.
    b->set("key", true);
    // a sees b's fresh file on its next read.
    EXPECT_TRUE(a->boolean("key"));
    EXPECT_EQ(setAside().size(), 1u);
    // The new file is valid, so nothing more is set aside or reported.
    EXPECT_EQ(errors.size(), 1u);
}

// A well-formed list with an array at the top is refused like corrupt bytes, since the store holds
// a dictionary; the size case uses a 9 MiB string, 9 << 20 bytes.
INSTANTIATE_TEST_SUITE_P(
    Files, CorruptFileTest,
    ::testing::Values(
        CorruptCase{"Garbage", "this is not a property list\n"}, CorruptCase{"Empty", ""},
        CorruptCase{"TruncatedXml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist "
                                    "version=\"1.0\">\n<dict>\n\t<key>devices</key>\n\t<da"},
        CorruptCase{"ArrayAtTheTop", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist "
                                     "version=\"1.0\"><array><integer>1</integer></array></plist>"},
        CorruptCase{"BinaryHeaderOnly", "bplist00"}, CorruptCase{"NestedTooDeep", test::nestedPlist(20'000)},
        CorruptCase{"BinaryNestedTooDeep", test::nestedBinaryPlist(200'000)},
        CorruptCase{"SharedReferenceBomb", test::sharedReferenceBomb(40)},
        CorruptCase{"LargerThan8MiB", "<plist version=\"1.0\"><dict><key>k</key><string>" +
                                          std::string(9 << 20, 'x') + "</string></dict></plist>"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PlistFileStoreTest, ValueThatWouldReadBackChangedIsNotWritten) {
    using namespace std::chrono;
    auto store = open();
    store->set("kept", 1);
    // 130 × 365 days after 1970 is 4,099,680,000 seconds, 3,121,372,800 after 2001, too late for a
    // 32-bit offset.
    store->set("bad", PlistArray{PlistDate{system_clock::time_point(hours(24 * 365 * 130))}}); // 2100
    // A fresh store reads the file, so this checks what was written, not the writer's memory.
    EXPECT_FALSE(open()->object("bad"));
    EXPECT_EQ(open()->integer("kept"), 1);
    ASSERT_EQ(errors.size(), 1u);
    // The message quotes the refused key.
    EXPECT_NE(errors[0].find("\"bad\""), std::string::npos) << errors[0];
}

// Several changes in one write: a reader of the file sees all of them or none, and a value that cannot be
// stored stays out without holding back the others.
TEST_F(PlistFileStoreTest, ChangesAppliedTogetherAreReadTogether) {
    auto writer = open();
    writer->set("gone", true);
    std::atomic<bool> done = false;
    int torn = 0;
    // Reads through its own store while the writer changes both keys together 60 times.
    std::thread reader([&] {
        auto store = open();
        while (!done) {
            const auto a = store->integer("a"), b = store->integer("b");
            // Both read from the same load unless the file changed in between; then read again.
            if (a != b && store->integer("a") == a)
                ++torn;
        }
    });
    for (int i = 1; i <= 60; ++i)
        writer->apply({{"a", PlistValue(i)}, {"b", PlistValue(i)}, {"gone", std::nullopt}});
    done = true;
    reader.join();
    EXPECT_EQ(torn, 0);

    using namespace std::chrono;
    // One value in the batch cannot be stored: "c" must still be written and "bad" left out.
    writer->apply(
        {{"c", PlistValue(3)},
         {"bad", PlistValue(PlistArray{PlistDate{system_clock::time_point(hours(24 * 365 * 130))}})}});
    auto check = open();
    EXPECT_EQ(check->integer("b"), 60);
    EXPECT_EQ(check->integer("c"), 3);
    EXPECT_FALSE(check->object("gone"));
    EXPECT_FALSE(check->object("bad"));
    // Only the refused "bad" was reported; the 60 earlier batches raised nothing.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("\"bad\""), std::string::npos) << errors[0];
}

TEST_F(PlistFileStoreTest, ProcessesAndThreadsWritingDifferentKeysAtOnceLoseNothing) {
    // Keys each writer sets: "<prefix>.<i>" for i from 0 to count − 1.
    constexpr int count = 150;
    auto folder = QString::fromStdString((dir.path() / "tonwell").string());
    // Two helper processes write the same file as this one, each under its own prefix.
    auto p1 = test::startHelper("store-writer", {folder, domain, "p1", QString::number(count)});
    auto p2 = test::startHelper("store-writer", {folder, domain, "p2", QString::number(count)});
    // Two more writers in this process, each with its own store object on the same file.
    std::vector<std::thread> threads;
    for (std::string prefix : {"t1", "t2"})
        threads.emplace_back([&, prefix] {
            auto store = open();
            for (int i = 0; i < count; ++i)
                store->set(prefix + "." + std::to_string(i), i);
        });
    for (auto& t : threads)
        t.join();
    // The helpers must exit cleanly before the file is checked.
    ASSERT_EQ(test::finish(*p1), 0);
    ASSERT_EQ(test::finish(*p2), 0);

    auto store = open();
    int missing = 0;
    for (std::string prefix : {"p1", "p2", "t1", "t2"})
        for (int i = 0; i < count; ++i)
            if (store->integer(prefix + "." + std::to_string(i)) != i ||
                !store->object(prefix + "." + std::to_string(i)))
                ++missing;
    EXPECT_EQ(missing, 0);
    EXPECT_TRUE(errors.empty());
}

} // namespace
} // namespace tw::host
