#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tw {

using ProcessID = std::int32_t;

enum class ActivationPolicy { regular, accessory, prohibited };

// One running application as the workspace lists it.
struct RunningApplication {
    ProcessID pid = 0;
    std::optional<std::string> bundleIdentifier;
    ActivationPolicy activationPolicy = ActivationPolicy::regular;
    std::string localizedName;
    // An image file, or none when the app has no icon of its own.
    std::optional<std::filesystem::path> iconPath;
    // The app's bundle on disk ("/Applications/Spotify.app").
    std::optional<std::filesystem::path> bundleURL;
    bool operator==(const RunningApplication&) const = default;
};

// The desktop's view of applications: what runs, and where installed apps live.
class Workspace {
public:
    virtual ~Workspace() = default;

    // In launch order.
    virtual std::vector<RunningApplication> runningApplications() const = 0;
    virtual std::optional<RunningApplication> runningApplication(ProcessID pid) const = 0;
    // Where the app with this bundle identifier is installed, or none.
    virtual std::optional<std::filesystem::path>
    urlForApplication(const std::string& bundleIdentifier) const = 0;
    // The icon shown for a file or app bundle, or none.
    virtual std::optional<std::filesystem::path> iconForFile(const std::filesystem::path& path) const = 0;
};

} // namespace tw
