#pragma once

#include <QFont>
#include <QString>
#include <array>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

class Bundle;
class SystemLog;

// The kit's two typefaces, TrueType files named after their PostScript names in the bundle's Resources
// folder.
class VDKitFonts {
public:
    static constexpr std::array<const char*, 2> names{"InstrumentSans-SemiBold", "GeistMono-Medium"};

    // A face a file registered: the family the file reports and the face's own weight and style.
    struct Face {
        QString family;
        int weight = QFont::Normal;
        QString styleName;
    };

    // Registers both fonts, found in the bundle's Resources folder, for this process once; later calls do
    // nothing, whatever the first achieved. A missing file writes one console line, on standard error and
    // on the system log under the bundle's identifier, and is skipped. Call it once the application
    // object exists and before any kit view is shown.
    static void registerFonts(const Bundle& bundle, SystemLog& systemLog);
    // The same from a Resources folder, with the console line on standard error only.
    static void registerFonts(const std::filesystem::path& resources);
    // The face registered for this process under a font name; none while it is not registered.
    static std::optional<Face> face(std::string_view name);
    // The face of a font name at a pixel size, unscaled by any text-size preference. Without a
    // registered face the font system picks its substitute.
    static QFont font(std::string_view name, int pixelSize);

    // One registration; the process keeps one of these for registerFonts().
    void registerOnce(const Bundle& bundle, SystemLog& systemLog);
    void registerOnce(const std::filesystem::path& resources);
    // Application font ids this object has registered.
    const std::vector<int>& registered() const { return registered_; }
    std::optional<Face> registeredFace(std::string_view name) const;

private:
    // The console line also goes to `systemLog`, when there is one, under `subsystem`.
    void registerFrom(const std::filesystem::path& resources, SystemLog* systemLog,
                      const std::string& subsystem);

    bool done_ = false;
    std::vector<int> registered_;
    std::map<std::string, Face, std::less<>> faces_;
};

} // namespace tw
