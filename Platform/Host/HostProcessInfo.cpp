#include "HostProcessInfo.h"

#include <fstream>
#include <sys/utsname.h>

namespace tw::host {

namespace {
// PRETTY_NAME="Debian GNU/Linux 12 (bookworm)" gives the text between the quotes.
std::string prettyName(const std::filesystem::path& path) {
    std::ifstream file(path);
    std::string line;
    // The real file is a few lines; a huge or odd one is not read further.
    for (int n = 0; n < 200 && std::getline(file, line); ++n) {
        constexpr std::string_view key = "PRETTY_NAME=";
        if (line.rfind(key, 0) != 0)
            continue;
        auto value = line.substr(key.size());
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
            value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        return value;
    }
    return "Linux";
}
} // namespace

std::string HostProcessInfo::operatingSystemVersionString() const {
    std::string text = prettyName(osRelease_);
    struct utsname names {};
    if (::uname(&names) == 0)
        text += std::string(" (Kernel ") + names.release + ")";
    return text;
}

} // namespace tw::host
