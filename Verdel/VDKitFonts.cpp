#include "Verdel/VDKitFonts.h"

#include <QFontDatabase>
#include <QtGlobal>

namespace tw {

void VDKitFonts::registerFonts(const std::filesystem::path& resources) {
    static VDKitFonts process;
    process.registerOnce(resources);
}

void VDKitFonts::registerOnce(const std::filesystem::path& resources) {
    // Set first, so that a failure below is not retried.
    if (done_)
        return;
    done_ = true;
    for (const char* name : names) {
        const std::filesystem::path file = resources / "Fonts" / (std::string(name) + ".ttf");
        std::error_code error;
        if (!std::filesystem::is_regular_file(file, error)) {
            qWarning("Verdel: font %s.ttf is missing from the bundle", name);
            continue;
        }
        // The outcome is not examined: a file the font system refuses leaves text in a substitute face.
        const int id = QFontDatabase::addApplicationFont(QString::fromStdString(file.string()));
        if (id >= 0)
            registered_.push_back(id);
    }
}

} // namespace tw
