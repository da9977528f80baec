#pragma once

#include <QString>
#include <array>
#include <filesystem>
#include <vector>

namespace tw {

// The kit's two typefaces, TrueType files named after their PostScript names in the bundle's
// Resources/Fonts folder.
class VDKitFonts {
public:
    static constexpr std::array<const char*, 2> names{"InstrumentSans-SemiBold", "GeistMono-Medium"};
    // The families the files register under.
    static constexpr const char* displayFamily = "Instrument Sans";
    static constexpr const char* monoFamily = "Geist Mono";

    // Registers both fonts, found in `resources`/Fonts, for this process once; later calls do nothing,
    // whatever the first achieved. A missing file writes one console line and is skipped. Call it once the
    // application object exists and before any kit view is shown.
    static void registerFonts(const std::filesystem::path& resources);

    // One registration; the process keeps one of these for registerFonts().
    void registerOnce(const std::filesystem::path& resources);
    // Application font ids this object has registered.
    const std::vector<int>& registered() const { return registered_; }

private:
    bool done_ = false;
    std::vector<int> registered_;
};

} // namespace tw
