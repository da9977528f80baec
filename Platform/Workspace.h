#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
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

// How an app is opened: `activates` brings it to the front, `hides` starts it hidden.
struct OpenConfiguration {
    bool activates = true;
    bool hides = false;
};

// Called when opening finished, on any thread: the running app, or the error's localized description.
using OpenCompletion = std::function<void(const std::optional<RunningApplication>& app,
                                          const std::optional<std::string>& error)>;

// The desktop's view of applications: what runs, and where installed apps live. Main thread only, except
// where a member says otherwise. Sleep and wake are `PowerNotifications`.
class Workspace {
public:
    virtual ~Workspace() = default;

    // In launch order.
    virtual std::vector<RunningApplication> runningApplications() const = 0;
    virtual std::optional<RunningApplication> runningApplication(ProcessID pid) const = 0;
    // Every running instance with exactly this bundle identifier, in launch order.
    std::vector<RunningApplication> runningApplications(const std::string& bundleIdentifier) const {
        std::vector<RunningApplication> out;
        for (auto& app : runningApplications())
            if (app.bundleIdentifier == bundleIdentifier)
                out.push_back(std::move(app));
        return out;
    }
    // Where the app with this bundle identifier is installed, or none.
    virtual std::optional<std::filesystem::path>
    urlForApplication(const std::string& bundleIdentifier) const = 0;
    // The icon shown for a file or app bundle, or none.
    virtual std::optional<std::filesystem::path> iconForFile(const std::filesystem::path& path) const = 0;
    // Opens the app bundle at `url` (launching it when it does not run) and returns at once.
    virtual void openApplication(const std::filesystem::path& url, const OpenConfiguration& configuration,
                                 OpenCompletion completion) = 0;
    // Hands an address to the program that opens it (a System Settings page, say); one nobody handles
    // fails silently.
    virtual void openURL(const std::string& url) = 0;
};

} // namespace tw
