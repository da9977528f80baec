#pragma once

#include "PlistValue.h"

#include <filesystem>
#include <optional>
#include <string>

namespace tw {

// The running program's bundle: Tonwell.app/Contents/{MacOS,Resources,Helpers,Info.plist}.
class Bundle {
public:
    virtual ~Bundle() = default;
    // "CFBundleIdentifier", or none when the bundle has no identifier.
    virtual std::optional<std::string> identifier() const = 0;
    virtual std::optional<PlistValue> infoValue(const std::string& key) const = 0;
    // The ".app" folder.
    virtual std::filesystem::path bundlePath() const = 0;
    virtual std::filesystem::path resourcesPath() const = 0;
    // Where the program belongs once installed (its permissions and login item hold only there).
    virtual std::filesystem::path installLocation() const = 0;
    // True when it runs from a place it should be moved away from, such as a mounted disk image.
    virtual bool needsMoving() const = 0;
};

// The `.app` folder holding an executable at `<bundle>.app/Contents/MacOS/<name>`, or none.
inline std::optional<std::filesystem::path> bundleOfExecutable(const std::filesystem::path& executable) {
    auto macos = executable.parent_path();
    auto contents = macos.parent_path();
    auto bundle = contents.parent_path();
    if (macos.filename() != "MacOS" || contents.filename() != "Contents" || bundle.extension() != ".app")
        return std::nullopt;
    return bundle;
}

} // namespace tw
