#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace tw::test {

// Every entry of a zip archive, as (name, content) in the archive's order, read with libzip itself so a
// fault shared with the code that wrote it cannot hide. A damaged archive fails the running test.
std::vector<std::pair<std::string, std::string>> zipEntries(const std::string& bytes);
std::vector<std::pair<std::string, std::string>> zipEntries(const std::filesystem::path& path);

} // namespace tw::test
