#include "Platform/Host/Network/ZipFolderArchiver.h"
#include "tests/support/TempDir.h"
#include "tests/support/ZipEntries.h"

#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <zip.h>

namespace tw::host {
namespace {

namespace fs = std::filesystem;

void writeFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// The folder itself is the top entry, with every folder and file below it; links are left out.
TEST(ZipFolderArchiver, KeepsTheFolderAsTheTopEntry) {
    test::TempDir dir;
    fs::path folder = dir.path() / "Tonwell report é";
    writeFile(folder / "b.txt", std::string(100'000, 'b'));
    writeFile(folder / "a.txt", "alpha\n");
    writeFile(folder / "logs" / "Tonwell.log", "line\n");
    fs::create_directories(folder / "empty");
    fs::create_symlink("/etc/hostname", folder / "link");
    fs::path zip = dir.path() / "out.zip";

    EXPECT_EQ(ZipFolderArchiver().zipFolder(folder, zip), std::nullopt);
    using Entry = std::pair<std::string, std::string>;
    EXPECT_THAT(
        test::zipEntries(zip),
        testing::ElementsAre(Entry{"Tonwell report é/", ""}, Entry{"Tonwell report é/a.txt", "alpha\n"},
                             Entry{"Tonwell report é/b.txt", std::string(100'000, 'b')},
                             Entry{"Tonwell report é/empty/", ""}, Entry{"Tonwell report é/logs/", ""},
                             Entry{"Tonwell report é/logs/Tonwell.log", "line\n"}));
    EXPECT_LT(fs::file_size(zip), 10'000u); // deflated
}

// A folder that is not there, or a destination that cannot be written: an error, and no archive.
TEST(ZipFolderArchiver, FailuresLeaveNothingBehind) {
    test::TempDir dir;
    ZipFolderArchiver archiver;
    EXPECT_NE(archiver.zipFolder(dir.path() / "missing", dir.path() / "out.zip"), std::nullopt);
    EXPECT_FALSE(fs::exists(dir.path() / "out.zip"));

    writeFile(dir.path() / "folder" / "a.txt", "a");
    EXPECT_NE(archiver.zipFolder(dir.path() / "folder", dir.path() / "no" / "such" / "out.zip"),
              std::nullopt);
    EXPECT_FALSE(fs::exists(dir.path() / "no"));
}

} // namespace
} // namespace tw::host
