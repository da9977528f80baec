/*
 * Tests for registering the kit's two font files and for the text styles built on them.
 * VDKitFonts::registerOnce reads a bundle's Resources folder, or a plain folder, and adds each
 * file to QFontDatabase. It keeps the ids in registered() and maps each file's base name through
 * registeredFace to the family and weight that the file itself reports. A missing file gives one
 * "Verdel:" warning and, when a system log is passed, one error entry under the bundle's
 * identifier. ConsoleCapture collects those warnings for the length of a test, and the last two
 * tests check the process-wide registerFonts and the VDType style table.
 */
#include "Platform/Sim/SimBundle.h"
#include "Platform/Sim/SimSystemLog.h"
#include "Verdel/VDKitFonts.h"
#include "Verdel/VDType.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QStringList>
#include <QTemporaryDir>
#include <QWidget>
#include <filesystem>
#include <gtest/gtest.h>

namespace tw {
namespace {

// The fonts as the build lays them into each program's bundle.
const std::filesystem::path agentResources = TW_BINARY_DIR "/Tonwell.app/Contents/Resources";
const std::filesystem::path settingsResources =
    TW_BINARY_DIR "/Tonwell.app/Contents/Helpers/Tonwell Settings.app/Contents/Resources";
// The single source folder for tests that need both files; it is the agent bundle's folder, not a
// third copy.
const std::filesystem::path resources = agentResources;

// Collects the kit's console lines written while it lives (other warnings of Qt's own start-up are not
// ours).
class ConsoleCapture {
public:
    ConsoleCapture() {
        // The handler is a capture-less lambda so that it converts to a QtMessageHandler pointer,
        // which is why the list is static; clearing it here drops lines from an earlier capture.
        lines_ = QStringList();
        previous_ =
            qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
                // Only kit lines are kept, so Qt's own start-up warnings cannot break the isEmpty
                // checks.
                if (type == QtWarningMsg && text.startsWith("Verdel:"))
                    lines_.append(text);
            });
    }
    // Restores whichever handler was active before, so captures must end in the reverse order they
    // began.
    ~ConsoleCapture() { qInstallMessageHandler(previous_); }
    const QStringList& lines() const { return lines_; }

private:
    static inline QStringList lines_;
    QtMessageHandler previous_;
};

// The bundle holds only the mono file, so the display file is the one reported missing.
TEST(KitFonts, MissingFileWritesOneLineAndASecondCallRegistersNothing) {
    QTemporaryDir folder;
    const sim::SimBundle bundle("com.marbleford.tonwell.settings", {},
                                std::filesystem::path(folder.path().toStdString()) / "Tonwell Settings.app");
    const std::filesystem::path partial = bundle.resourcesPath();
    // copy_file does not create folders, so the Resources path is made first.
    std::filesystem::create_directories(partial);
    std::filesystem::copy_file(resources / "GeistMono-Medium.ttf", partial / "GeistMono-Medium.ttf");

    VDKitFonts fonts;
    ConsoleCapture console;
    sim::SimSystemLog systemLog;
    // A single missing file should write exactly one line, naming that file.
    fonts.registerOnce(bundle, systemLog);
    const char* line = "Verdel: font InstrumentSans-SemiBold.ttf is missing from the bundle";
    ASSERT_EQ(console.lines(), QStringList{line});
    // The console is the system log too, under the program's own name.
    const auto entries = systemLog.entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].message, line);
    EXPECT_EQ(entries[0].subsystem, "com.marbleford.tonwell.settings");
    EXPECT_EQ(entries[0].level, SystemLog::Level::error);
    // Only the file that exists gets an id; the missing one leaves no entry.
    ASSERT_EQ(fonts.registered().size(), 1u);
    EXPECT_FALSE(fonts.registeredFace("InstrumentSans-SemiBold").has_value());
    ASSERT_TRUE(fonts.registeredFace("GeistMono-Medium").has_value());
    EXPECT_EQ(fonts.registeredFace("GeistMono-Medium")->family, "Geist Mono");

    // Even a complete folder adds nothing now: the once rule holds per VDKitFonts object, whatever
    // path or bundle the later call names, and no second warning is written.
    fonts.registerOnce(resources);
    fonts.registerOnce(bundle, systemLog);
    EXPECT_EQ(console.lines().size(), 1);
    EXPECT_EQ(systemLog.entries().size(), 1u);
    EXPECT_EQ(fonts.registered().size(), 1u);
    EXPECT_FALSE(fonts.registeredFace("InstrumentSans-SemiBold").has_value());
    // The file goes with the temporary folder; leave no face behind that points at it.
    for (int id : fonts.registered())
        QFontDatabase::removeApplicationFont(id);
}

// The family and the weight are the file's own, whatever its name says.
TEST(KitFonts, AFaceIsWhatItsFileRegistered) {
    // Each file is copied under the other's name, so lookups by name return the face that the
    // file's contents register.
    QTemporaryDir bundle;
    const std::filesystem::path swapped = bundle.path().toStdString();
    std::filesystem::copy_file(resources / "GeistMono-Medium.ttf", swapped / "InstrumentSans-SemiBold.ttf");
    std::filesystem::copy_file(resources / "InstrumentSans-SemiBold.ttf", swapped / "GeistMono-Medium.ttf");
    VDKitFonts fonts;
    // The plain-path overload takes the folder as it is, with no bundle layout.
    fonts.registerOnce(swapped);
    const auto display = fonts.registeredFace("InstrumentSans-SemiBold");
    const auto mono = fonts.registeredFace("GeistMono-Medium");
    ASSERT_TRUE(display && mono);
    EXPECT_EQ(display->family, "Geist Mono");
    EXPECT_EQ(display->weight, QFont::Medium);
    EXPECT_EQ(mono->family, "Instrument Sans");
    EXPECT_EQ(mono->weight, QFont::DemiBold);
    // The files are deleted with the temporary folder, so their faces are removed to keep them out
    // of later tests in the same process.
    for (int id : fonts.registered())
        QFontDatabase::removeApplicationFont(id);
}

// Both bundles carry the two files in their Resources folder itself, and register them silently.
TEST(KitFonts, BothBundlesRegisterTheirFacesFromResources) {
    // A fresh VDKitFonts per folder lets the once rule start over for each bundle; streaming the
    // folder puts its path into any failure message.
    for (const auto& folder : {agentResources, settingsResources}) {
        ConsoleCapture console;
        VDKitFonts fonts;
        fonts.registerOnce(folder);
        EXPECT_TRUE(console.lines().isEmpty()) << folder;
        EXPECT_EQ(fonts.registered().size(), 2u) << folder;
        const auto display = fonts.registeredFace("InstrumentSans-SemiBold");
        const auto mono = fonts.registeredFace("GeistMono-Medium");
        ASSERT_TRUE(display && mono) << folder;
        EXPECT_EQ(display->family, "Instrument Sans");
        EXPECT_EQ(display->weight, QFont::DemiBold);
        EXPECT_EQ(mono->family, "Geist Mono");
        EXPECT_EQ(mono->weight, QFont::Medium);
    }
}

TEST(KitFonts, ShippedFilesRegisterOnceForTheProcessAndStylesUseTheirFaces) {
    ConsoleCapture console;
    // registerFonts is static and process-wide; the following call, at a folder that does not
    // exist, is expected to write nothing, so after the first success it must not look at its
    // folder.
    VDKitFonts::registerFonts(resources);
    VDKitFonts::registerFonts(TW_SOURCE_DIR "/no-such-bundle");
    EXPECT_TRUE(console.lines().isEmpty());
    // QFontInfo reports the face the font actually resolved to, not just the family that was
    // requested.
    const QFontInfo title(VDType(VDType::title1).font());
    EXPECT_EQ(title.family(), "Instrument Sans");
    EXPECT_EQ(title.weight(), QFont::DemiBold);
    const QFontInfo mono(VDType(VDType::mono).font());
    EXPECT_EQ(mono.family(), "Geist Mono");
    EXPECT_EQ(mono.weight(), QFont::Medium);
    // Fixed pitch confirms that the mono style landed on a monospaced face rather than on a
    // fallback.
    EXPECT_TRUE(mono.fixedPitch());
}

TEST(KitFonts, TextStylesTable) {
    struct Row {
        VDType style;
        const char* raw;
        int size;
        qreal tracking;
        bool custom;
        QFont::Weight weight;
    };
    // Rows follow VDType::allCases in order; custom means the style's family differs from the
    // system's general font, and tracking is in pixels.
    const Row rows[] = {
        {VDType::hero, "hero", 160, -9.6, true, QFont::DemiBold},
        {VDType::display, "display", 44, -1.54, true, QFont::DemiBold},
        {VDType::title1, "title1", 34, -1.19, true, QFont::DemiBold},
        {VDType::title2, "title2", 27, -0.81, true, QFont::DemiBold},
        {VDType::title3, "title3", 22, -0.55, true, QFont::DemiBold},
        {VDType::headline, "headline", 15, 0, false, QFont::DemiBold},
        {VDType::text, "text", 13, 0, false, QFont::Normal},
        {VDType::textStrong, "textStrong", 13, 0, false, QFont::DemiBold},
        {VDType::small, "small", 12, 0, false, QFont::Normal},
        {VDType::caption, "caption", 11, 0, false, QFont::Normal},
        {VDType::mono, "mono", 10, 1.4, true, QFont::Medium},
        {VDType::monoSmall, "monoSmall", 9, 1.26, true, QFont::Medium},
    };
    // Guards that the table covers every style, since the loop below matches rows to cases by
    // index.
    ASSERT_EQ(VDType::allCases.size(), std::size(rows));
    // Without the kit's fonts registered, custom styles could resolve to another family and the
    // custom column would fail.
    VDKitFonts::registerFonts(resources);
    const QString system = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    for (size_t i = 0; i < std::size(rows); ++i) {
        const Row& row = rows[i];
        EXPECT_EQ(VDType::allCases[i], row.style.operator VDType::Value());
        EXPECT_EQ(row.style.rawValue(), row.raw);
        const QFont font = row.style.font();
        EXPECT_EQ(font.pixelSize(), row.size) << row.raw;
        EXPECT_EQ(font.weight(), row.weight) << row.raw;
        EXPECT_NEAR(row.style.tracking(), row.tracking, 1e-9) << row.raw;
        EXPECT_EQ(font.family() != system, row.custom) << row.raw;
        const QFont tracked = row.style.trackedFont();
        // trackedFont sets its tracking as absolute spacing, so letterSpacing reads back in
        // pixels.
        EXPECT_EQ(tracked.letterSpacingType(), QFont::AbsoluteSpacing);
        // Qt keeps letter spacing in 1/64 pixel steps.
        EXPECT_NEAR(tracked.letterSpacing(), row.tracking, 1.0 / 64) << row.raw;
    }
    QWidget label;
    // vdType applies a style to a widget; caption has zero tracking, so its letter spacing stays
    // 0.
    vdType(&label, VDType::caption);
    EXPECT_EQ(label.font().pixelSize(), 11);
    EXPECT_EQ(label.font().letterSpacing(), 0);
}

} // namespace
} // namespace tw
