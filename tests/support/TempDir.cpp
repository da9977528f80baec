/*
 * Makes a unique test folder with mkdtemp and removes its whole tree on destruction.
 */
#include "tests/support/TempDir.h"

#include <stdexcept>
#include <stdlib.h>
#include <string>
#include <system_error>

namespace tw::test {

TempDir::TempDir() {
    auto pattern = (std::filesystem::temp_directory_path() / "tonwell-test-XXXXXX").string();
    // mkdtemp rewrites the XXXXXX in place, leaving the created path in pattern.
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

} // namespace tw::test
