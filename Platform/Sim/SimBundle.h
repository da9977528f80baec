#pragma once

#include "Platform/Bundle.h"

namespace tw::sim {

// A bundle described in memory: an identifier (or none) and Info.plist values. As on the Mac it belongs in
// "/Applications/Tonwell.app" and wants moving when it runs from a disk image or a translocated copy.
class SimBundle : public Bundle {
public:
    SimBundle(std::optional<std::string> identifier = std::string("com.marbleford.tonwell"),
              PlistDictionary info = {}, std::filesystem::path path = "/Applications/Tonwell.app")
        : identifier_(std::move(identifier)), info_(std::move(info)), path_(std::move(path)) {}

    std::optional<std::string> identifier() const override { return identifier_; }
    std::optional<PlistValue> infoValue(const std::string& key) const override {
        auto it = info_.find(key);
        if (it == info_.end())
            return std::nullopt;
        return it->second;
    }
    std::filesystem::path bundlePath() const override { return path_; }
    std::filesystem::path resourcesPath() const override { return path_ / "Contents" / "Resources"; }
    std::filesystem::path installLocation() const override { return installLocation_; }
    bool needsMoving() const override {
        auto path = path_.string();
        return path.starts_with("/Volumes/") || path.find("/AppTranslocation/") != std::string::npos;
    }

    void setIdentifier(std::optional<std::string> id) { identifier_ = std::move(id); }
    void setInfoValue(const std::string& key, PlistValue value) { info_[key] = std::move(value); }
    void setPath(std::filesystem::path path) { path_ = std::move(path); }
    void setInstallLocation(std::filesystem::path path) { installLocation_ = std::move(path); }

private:
    std::optional<std::string> identifier_;
    PlistDictionary info_;
    std::filesystem::path path_;
    std::filesystem::path installLocation_ = "/Applications/Tonwell.app";
};

} // namespace tw::sim
