/*
 * Finds the bundle the executable sits in and reads its Contents/Info.plist once, at construction,
 * into a dictionary that identifier, infoValue and installLocation look up. An executable outside
 * a bundle takes its own folder as the path and keeps an empty dictionary. installLocation
 * resolves the Info.plist's TWInstallLocation, or a default, against HOME. needsMoving checks the
 * bundle path against the mount folders of removable media.
 */
#include "HostBundle.h"

#include "PlistCodec.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <system_error>

namespace tw::host {

namespace {
// Reads the link /proc/self/exe; if that fails, an empty path is returned.
std::filesystem::path runningExecutable() {
    std::error_code ec;
    auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path() : path;
}
} // namespace

HostBundle::HostBundle() : HostBundle(runningExecutable()) {}

HostBundle::HostBundle(const std::filesystem::path& executable) {
    auto bundle = bundleOf(executable);
    if (!bundle) {
        path_ = executable.parent_path();
        return;
    }
    path_ = *bundle;
    // A missing or unreadable Info.plist gives empty bytes; unless the bytes decode to a
    // dictionary, info_ stays empty.
    std::ifstream file(path_ / "Contents" / "Info.plist", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (auto info = PlistCodec::decode(bytes); info && info->asDictionary())
        info_ = *info->asDictionary();
}

std::optional<std::filesystem::path> HostBundle::bundleOf(const std::filesystem::path& executable) {
    return bundleOfExecutable(executable);
}

// A CFBundleIdentifier that is not a string counts as no identifier.
std::optional<std::string> HostBundle::identifier() const {
    auto it = info_.find("CFBundleIdentifier");
    if (it == info_.end() || !it->second.asString())
        return std::nullopt;
    return *it->second.asString();
}

std::optional<PlistValue> HostBundle::infoValue(const std::string& key) const {
    auto it = info_.find(key);
    if (it == info_.end())
        return std::nullopt;
    return it->second;
}

std::filesystem::path HostBundle::installLocation() const {
    const char* home = std::getenv("HOME");
    // An unset or empty HOME makes "/" the home folder; with HOME=/home/u, a location of
    // "~/Apps/x" becomes /home/u/Apps/x.
    std::filesystem::path homeFolder = home && *home ? home : "/";
    std::string location = "~/Applications/Tonwell.app";
    // Only an absolute place or one in the home folder; a relative one would depend on the working folder.
    if (auto value = infoValue("TWInstallLocation"); value && value->asString())
        if (const auto& given = *value->asString(); given.starts_with("/") || given.starts_with("~/"))
            location = given;
    if (location.starts_with("~/"))
        return (homeFolder / location.substr(2)).lexically_normal();
    return std::filesystem::path(location).lexically_normal();
}

bool HostBundle::needsMoving() const {
    // Where desktops mount removable media: the Linux counterparts of a disk image's volume.
    auto path = path_.lexically_normal().string();
    // The path is normalised first, so "/media/../home/u/x" counts as /home/u/x and does not
    // match; each prefix ends in "/", so "/mnt2/x" is not matched either.
    for (const char* place : {"/media/", "/run/media/", "/mnt/"})
        if (path.starts_with(place))
            return true;
    return false;
}

} // namespace tw::host
