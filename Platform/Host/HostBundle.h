#pragma once

#include "Platform/Bundle.h"

namespace tw::host {

// The bundle of the running program, found from its executable at `<bundle>.app/Contents/MacOS/<name>`,
// with `Contents/Info.plist` read once. An executable outside a bundle has no identifier and no values.
// It belongs where the Info.plist value "TWInstallLocation" says ("~/" is the home folder), by default
// "~/Applications/Tonwell.app", and wants moving while it runs from removable media.
class HostBundle : public Bundle {
public:
    // The bundle of the running executable.
    HostBundle();
    explicit HostBundle(const std::filesystem::path& executable);

    std::optional<std::string> identifier() const override;
    std::optional<PlistValue> infoValue(const std::string& key) const override;
    std::filesystem::path bundlePath() const override { return path_; }
    std::filesystem::path resourcesPath() const override { return path_ / "Contents" / "Resources"; }
    std::filesystem::path installLocation() const override;
    bool needsMoving() const override;

    // The `.app` folder holding `executable`, or none.
    static std::optional<std::filesystem::path> bundleOf(const std::filesystem::path& executable);

private:
    std::filesystem::path path_;
    PlistDictionary info_;
};

} // namespace tw::host
