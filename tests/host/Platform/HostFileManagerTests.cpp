/*
 * Checks the host file and process helpers against a scratch folder. HostFileManager must copy a
 * bundle while keeping symbolic links and modes, refuse to overwrite, and move an item into the
 * XDG trash layout. HostProcessLauncher must start a program given by absolute path, passing its
 * arguments verbatim. HostBundle must pick its install location from Info.plist and judge from its
 * path whether it needs moving. ScopedEnv redirects HOME and XDG_DATA_HOME for each test.
 */
#include "Platform/Host/HostBundle.h"
#include "Platform/Host/HostFileManager.h"
#include "Platform/Host/HostProcessLauncher.h"
#include "tests/host/HostTestSupport.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>

namespace tw::host {
namespace {

namespace fs = std::filesystem;
using test::runUntil;

// Sets an environment variable for the life of the object.
class ScopedEnv {
public:
    // Saves any earlier value so the destructor can restore it, or unset the variable if there was
    // none. Only the pointer to name is kept, so the string it points to must outlive the object.
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        if (const char* before = std::getenv(name))
            saved_ = before;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (saved_)
            ::setenv(name_, saved_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> saved_;
};

// Creates any missing parent folders, then writes text, replacing whatever file is already there.
void write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

// Reads the whole file as text; a missing file gives an empty string.
std::string read(const fs::path& path) {
    std::ifstream file(path);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

TEST(HostFileManager, CopiesABundleWithLinksAndPermissionsAndNeverOverwrites) {
    test::TempDir dir;
    auto source = dir.path() / "Tonwell.app";
    write(source / "Contents" / "MacOS" / "Tonwell", "#!/bin/sh\n");
    // Owner-only permissions on the program and a relative link inside the bundle let the copy be
    // checked for kept modes and an unchanged link target.
    fs::permissions(source / "Contents" / "MacOS" / "Tonwell", fs::perms::owner_all);
    fs::create_symlink("MacOS/Tonwell", source / "Contents" / "link");
    HostFileManager files;

    auto destination = dir.path() / "Applications" / "Tonwell.app";
    fs::create_directories(destination.parent_path());
    EXPECT_FALSE(files.fileExists(destination));
    // copyItem returns no value on success; any returned value is an error.
    EXPECT_EQ(files.copyItem(source, destination), std::nullopt);
    EXPECT_TRUE(files.fileExists(destination));
    EXPECT_EQ(read(destination / "Contents" / "MacOS" / "Tonwell"), "#!/bin/sh\n");
    EXPECT_EQ(fs::status(destination / "Contents" / "MacOS" / "Tonwell").permissions() &
                  fs::perms::owner_exec,
              fs::perms::owner_exec);
    EXPECT_TRUE(fs::is_symlink(destination / "Contents" / "link"));
    EXPECT_EQ(fs::read_symlink(destination / "Contents" / "link"), "MacOS/Tonwell");

    // A second copy onto an existing destination fails and leaves the destination as it was, so
    // the file added to the source never appears there. Copying a source that does not exist fails
    // too.
    write(source / "Contents" / "new", "x");
    EXPECT_TRUE(files.copyItem(source, destination));
    EXPECT_FALSE(fs::exists(destination / "Contents" / "new"));
    EXPECT_TRUE(files.copyItem(dir.path() / "missing", dir.path() / "elsewhere"));
}

TEST(HostFileManager, TrashKeepsTheItemInTheUsersTrash) {
    test::TempDir dir;
    // Points the trash at dir/data, so the item lands under data/Trash/files and its record under
    // data/Trash/info.
    ScopedEnv data("XDG_DATA_HOME", (dir.path() / "data").string());
    fs::create_directories(dir.path() / "data");
    auto item = dir.path() / "Applications" / "Tonwell.app";
    write(item / "Contents" / "Info.plist", "old");
    HostFileManager files;

    EXPECT_EQ(files.trashItem(item), std::nullopt);
    EXPECT_FALSE(files.fileExists(item));
    EXPECT_EQ(read(dir.path() / "data" / "Trash" / "files" / "Tonwell.app" / "Contents" / "Info.plist"),
              "old");
    EXPECT_TRUE(fs::exists(dir.path() / "data" / "Trash" / "info" / "Tonwell.app.trashinfo"));
    EXPECT_TRUE(files.trashItem(item)); // gone already
}

// The path and every argument reach the program unchanged: with `sh -c`, the first one after the text is
// $0 and the next $1.
TEST(HostProcessLauncher, StartsAProgramThatRunsOnItsOwnWithItsArgumentsUnchanged) {
    test::TempDir dir;
    auto out = dir.path() / "out";
    // The single quote, double quotes, $ and backticks would each be altered if the arguments
    // passed through a shell's parsing.
    const std::string awkward = dir.path().string() + "/it's a \"path\" $HOME `x`";
    HostProcessLauncher launcher;
    // The script writes to a .tmp file and then renames it, so out appears complete and runUntil
    // never sees it half written.
    ASSERT_TRUE(
        launcher.launch("/bin/sh", {"-c", "printf '%s|%s' \"$0\" \"$1\" > \"$2.tmp\" && mv \"$2.tmp\" \"$2\"",
                                    "sh", awkward, out.string()}));
    ASSERT_TRUE(runUntil([&] { return fs::exists(out); }));
    EXPECT_EQ(read(out), "sh|" + awkward);

    EXPECT_FALSE(launcher.launch("sh", {"-c", "true"})); // never looked up in PATH
    // A path that does not exist fails at launch instead of reporting success.
    EXPECT_FALSE(launcher.launch((dir.path() / "missing").string(), {}));
}

TEST(HostBundle, BelongsWhereItsInfoSaysAndWantsMovingOffRemovableMedia) {
    test::TempDir dir;
    // A fixed HOME makes both the ~ expansion and the default location give known paths.
    ScopedEnv home("HOME", "/home/ann");
    const struct {
        const char* location; // none: no value
        const char* expected;
    } locations[] = {
        {nullptr, "/home/ann/Applications/Tonwell.app"},
        {"~/Programs/Tonwell.app", "/home/ann/Programs/Tonwell.app"},
        {"/opt/tonwell/Tonwell.app", "/opt/tonwell/Tonwell.app"},
        {"relative/Tonwell.app", "/home/ann/Applications/Tonwell.app"},
    };
    int n = 0;
    for (const auto& c : locations) {
        // Each case gets its own numbered folder, so no bundle reads another case's Info.plist.
        auto bundle = dir.path() / std::to_string(++n) / "Tonwell.app";
        std::string info = R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><dict>)";
        if (c.location)
            info += std::string("<key>TWInstallLocation</key><string>") + c.location + "</string>";
        write(bundle / "Contents" / "Info.plist", info + "</dict></plist>");
        // Per the table, no key and a relative value both fall back to Applications under HOME, ~
        // expands to HOME, and an absolute path is kept as it is.
        EXPECT_EQ(HostBundle(bundle / "Contents" / "MacOS" / "Tonwell").installLocation(), c.expected);
    }
    // Bundles under /media, /run/media and /mnt need moving. The match is on whole path
    // components, so a media folder inside home and /mediaX do not.
    const struct {
        const char* path;
        bool moves;
    } places[] = {
        {"/media/ann/TONWELL/Tonwell.app", true}, {"/run/media/ann/USB/Tonwell.app", true},
        {"/mnt/usb/Tonwell.app", true},           {"/home/ann/Applications/Tonwell.app", false},
        {"/home/ann/media/Tonwell.app", false},   {"/mediaX/Tonwell.app", false},
    };
    for (const auto& c : places)
        EXPECT_EQ(HostBundle(fs::path(c.path) / "Contents" / "MacOS" / "Tonwell").needsMoving(), c.moves)
            << c.path;
}

} // namespace
} // namespace tw::host
