// The update archive, as the updater unpacks it: whatever the zip holds, nothing is written outside the
// bundle's folder, no symbolic link is made, and every file is 0644 or 0755.

#include "FuzzCheck.h"
#include "Platform/Host/Network/UpdateArchive.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <sys/stat.h>

using namespace tw::host;
namespace fs = std::filesystem;

namespace {
constexpr const char* topFolder = "Tonwell.app";

// One scratch folder for the whole run, in memory where the machine has it.
const fs::path& scratch() {
    static const fs::path path = [] {
        std::string pattern = (fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path()) /
                              "tonwell-fuzz-archive-XXXXXX";
        if (!::mkdtemp(pattern.data()))
            std::abort();
        std::atexit([] { fs::remove_all(scratch()); });
        return fs::path(pattern);
    }();
    return path;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // Nobody's signature: never taken for the key's.
    tw::UpdateConfiguration::PublicKey key{};
    key[0] = 1;
    TW_FUZZ_CHECK(!UpdateArchive::verify(bytes, std::string(64, '\0'), key));

    const auto into = scratch() / "into";
    fs::remove_all(into);
    fs::create_directory(into);
    auto why = UpdateArchive::unpack(bytes, into, topFolder);
    // Nothing beside the folder it was given, whatever the outcome.
    for (const auto& entry : fs::directory_iterator(scratch()))
        TW_FUZZ_CHECK(entry.path() == into);
    for (const auto& entry : fs::recursive_directory_iterator(into)) {
        TW_FUZZ_CHECK(!entry.is_symlink());
        auto relative = entry.path().lexically_relative(into);
        TW_FUZZ_CHECK(*relative.begin() == topFolder);
        if (!why && entry.is_regular_file()) {
            struct stat st {};
            TW_FUZZ_CHECK(::lstat(entry.path().c_str(), &st) == 0);
            TW_FUZZ_CHECK((st.st_mode & 07777) == 0644 || (st.st_mode & 07777) == 0755);
        }
    }
    TW_FUZZ_CHECK(!why || !why->empty());
    return 0;
}
