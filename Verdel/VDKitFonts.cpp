/*
 * Registers the kit's bundled TrueType files with Qt's application font database and records, for
 * each font name, the family, style and weight that its file produced. The static entry points all
 * forward to one function-local instance, so the done flag, the id list and the name-to-face map
 * are shared by the whole process. A registration call has to come first: until then face() finds
 * nothing and font() falls back to treating the name as a family.
 */
#include "Verdel/VDKitFonts.h"

#include "Platform/Bundle.h"
#include "Platform/SystemLog.h"

#include <QFontDatabase>
#include <QRawFont>
#include <QStringList>
#include <QtGlobal>

namespace tw {

namespace {

// Built on first use; the language makes this first construction happen once even if several
// threads arrive together.
VDKitFonts& process() {
    static VDKitFonts fonts;
    return fonts;
}

} // namespace

void VDKitFonts::registerFonts(const Bundle& bundle, SystemLog& systemLog) {
    process().registerOnce(bundle, systemLog);
}

void VDKitFonts::registerFonts(const std::filesystem::path& resources) {
    process().registerOnce(resources);
}

std::optional<VDKitFonts::Face> VDKitFonts::face(std::string_view name) {
    return process().registeredFace(name);
}

QFont VDKitFonts::font(std::string_view name, int pixelSize) {
    QFont font;
    if (const auto registered = face(name)) {
        font.setFamily(registered->family);
        font.setWeight(QFont::Weight(registered->weight));
        font.setStyleName(registered->styleName);
    } else {
        // With no registered face, the name itself becomes the family, and the font system
        // substitutes for a family it does not know.
        font.setFamily(QString::fromUtf8(name.data(), qsizetype(name.size())));
    }
    font.setPixelSize(pixelSize);
    return font;
}

std::optional<VDKitFonts::Face> VDKitFonts::registeredFace(std::string_view name) const {
    // The map's transparent comparator lets the string_view be looked up without building a
    // std::string.
    const auto found = faces_.find(name);
    if (found == faces_.end())
        return std::nullopt;
    return found->second;
}

void VDKitFonts::registerOnce(const Bundle& bundle, SystemLog& systemLog) {
    // A bundle without an identifier logs under a fixed default subsystem instead.
    registerFrom(bundle.resourcesPath(), &systemLog, bundle.identifier().value_or("tonwell"));
}

void VDKitFonts::registerOnce(const std::filesystem::path& resources) {
    // No log and an empty subsystem: a missing file is reported through qWarning alone.
    registerFrom(resources, nullptr, {});
}

void VDKitFonts::registerFrom(const std::filesystem::path& resources, SystemLog* systemLog,
                              const std::string& subsystem) {
    // Set first, so that a failure below is not retried.
    if (done_)
        return;
    done_ = true;
    for (const char* name : names) {
        const std::filesystem::path file = resources / (std::string(name) + ".ttf");
        std::error_code error;
        // The error_code overload does not throw, so a path that cannot be examined counts as
        // missing, like an absent file.
        if (!std::filesystem::is_regular_file(file, error)) {
            // The system's console is standard error and the system log both.
            const std::string line = "Verdel: font " + std::string(name) + ".ttf is missing from the bundle";
            qWarning("%s", line.c_str());
            if (systemLog)
                systemLog->write(SystemLog::Level::error, subsystem, "fonts", line);
            continue;
        }
        // The outcome is not examined: a file the font system refuses leaves text in a substitute face.
        const QString path = QString::fromStdString(file.string());
        const int id = QFontDatabase::addApplicationFont(path);
        // A negative id means Qt refused the file; it is neither recorded nor given a face.
        if (id < 0)
            continue;
        // The id is kept even when the file reports no family below, so registered() can list more
        // ids than there are faces.
        registered_.push_back(id);
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        if (families.isEmpty())
            continue;
        // The face this file brought: its style within the family it reports, and that face's weight.
        Face face{families.first(), QFont::Normal, {}};
        // The pixel size only serves to load the file; style name and weight do not depend on it.
        const QRawFont raw(path, 12);
        if (raw.isValid()) {
            face.styleName = raw.styleName();
            face.weight = raw.weight();
        }
        // When the database knows the file's style under its family, the database's weight wins,
        // so font() asks for a weight the database will match.
        if (QFontDatabase::styles(face.family).contains(face.styleName))
            face.weight = QFontDatabase::weight(face.family, face.styleName);
        faces_[name] = face;
    }
}

} // namespace tw
