/*
 * Checks the colour palette and the appearance service. Each named VDColor resolves to its table
 * value under every appearance and keeps the palette's order. A widget takes the nearest
 * appearance on its parent chain. An Appearance instance ranks an explicit setting above its
 * environment strings and those above the application palette, and signals only real changes.
 * VDApp maps raw strings to names and colour families and passes down the widget tree with Tonwell
 * as the fallback.
 */
#include "Verdel/Appearance.h"
#include "Verdel/VDApp.h"
#include "Verdel/VDColor.h"

#include <QApplication>
#include <QPalette>
#include <QSignalSpy>
#include <QWidget>
#include <cstring>
#include <gtest/gtest.h>

namespace tw {
namespace {

// The colour is held by reference, so the test can check by address that the palette entry is the
// very VD object.
struct ColourRow {
    const char* name;
    const VDColor& colour;
    Rgba light;
    Rgba dark;
};

// The palette as published, light and dark value per colour.
const ColourRow colourRows[] = {
    {"paper", VD::paper, {0.9686, 0.9647, 0.949}, {0.051, 0.051, 0.0549}},
    {"surface", VD::surface, {1, 1, 1}, {0.1059, 0.1059, 0.1137}},
    {"sunk", VD::sunk, {0.9373, 0.9294, 0.9098}, {0.0824, 0.0824, 0.0902}},
    {"ink", VD::ink, {0.0667, 0.0706, 0.0784}, {0.9569, 0.9569, 0.949}},
    {"inkMuted", VD::inkMuted, {0.4039, 0.4078, 0.4314}, {0.6392, 0.6392, 0.6588}},
    {"onInk", VD::onInk, {1, 1, 1}, {0.0667, 0.0706, 0.0784}},
    {"line", VD::line, {0.0667, 0.0706, 0.0784, 0.08}, {1, 1, 1, 0.085}},
    {"lineStrong", VD::lineStrong, {0.0667, 0.0706, 0.0784, 0.22}, {1, 1, 1, 0.24}},
    {"chip", VD::chip, {0.0667, 0.0706, 0.0784, 0.055}, {1, 1, 1, 0.08}},
    {"track", VD::track, {0.4706, 0.4706, 0.502, 0.2}, {0.4706, 0.4706, 0.502, 0.32}},
    {"knob", VD::knob, {1, 1, 1}, {1, 1, 1}},
    {"coral", VD::coral, {0.9686, 0.3412, 0.2039}, {1, 0.4157, 0.2824}},
    {"indigo", VD::indigo, {0.3529, 0.3608, 0.949}, {0.4824, 0.4902, 1}},
    {"teal", VD::teal, {0.0549, 0.6275, 0.5725}, {0.1333, 0.7647, 0.698}},
    {"onCoral", VD::onCoral, {1, 1, 1}, {0.0667, 0.0706, 0.0784}},
    {"onIndigo", VD::onIndigo, {1, 1, 1}, {0.0667, 0.0706, 0.0784}},
    {"onTeal", VD::onTeal, {1, 1, 1}, {0.0667, 0.0706, 0.0784}},
    {"loudCoral", VD::loudCoral, {1, 0.3529, 0.2118}, {1, 0.3529, 0.2118}},
    {"loudIndigo", VD::loudIndigo, {0.3529, 0.3608, 0.949}, {0.3529, 0.3608, 0.949}},
    {"loudTeal", VD::loudTeal, {0.0549, 0.6314, 0.5765}, {0.0549, 0.6314, 0.5765}},
    {"onLoudCoral", VD::onLoudCoral, {0.0667, 0.0706, 0.0784}, {0.0667, 0.0706, 0.0784}},
    {"onLoudIndigo", VD::onLoudIndigo, {1, 1, 1}, {1, 1, 1}},
    {"onLoudTeal", VD::onLoudTeal, {0.0667, 0.0706, 0.0784}, {0.0667, 0.0706, 0.0784}},
    {"segOn", VD::segOn, {1, 1, 1}, {1, 1, 1, 0.18}},
    {"loudCoralDot", VD::loudCoralDot, {0.8, 0.2824, 0.1686}, {0.8, 0.2824, 0.1686}},
    {"loudIndigoDot", VD::loudIndigoDot, {0.2824, 0.2902, 0.7608}, {0.2824, 0.2902, 0.7608}},
    {"loudTealDot", VD::loudTealDot, {0.0431, 0.5176, 0.4745}, {0.0431, 0.5176, 0.4745}},
    {"ok", VD::ok, {0.1216, 0.5412, 0.298}, {0.298, 0.8157, 0.4902}},
};

// Compares floating channels within 1e-4, which matches the table's four decimals.
void expectColour(const QColor& actual, const Rgba& expected, const std::string& what) {
    EXPECT_NEAR(actual.redF(), expected.red, 1e-4) << what;
    EXPECT_NEAR(actual.greenF(), expected.green, 1e-4) << what;
    EXPECT_NEAR(actual.blueF(), expected.blue, 1e-4) << what;
    EXPECT_NEAR(actual.alphaF(), expected.alpha, 1e-4) << what;
}

TEST(Palette, EveryColourResolvesPerAppearanceInTableOrder) {
    // The table must have exactly as many rows as the palette, so the index loop covers every
    // entry.
    ASSERT_EQ(std::size(colourRows), VDKit::palette.size());
    // The high-contrast appearances take the same values as their base, because isDark alone picks
    // the dark or light column.
    const AppearanceName appearances[] = {AppearanceName::light, AppearanceName::dark,
                                          AppearanceName::lightHighContrast,
                                          AppearanceName::darkHighContrast};
    for (size_t i = 0; i < std::size(colourRows); ++i) {
        const ColourRow& row = colourRows[i];
        EXPECT_STREQ(VDKit::palette[i].name, row.name);
        EXPECT_EQ(&VDKit::palette[i].color, &row.colour) << row.name;
        for (AppearanceName appearance : appearances)
            expectColour(row.colour.resolve(appearance), isDark(appearance) ? row.dark : row.light,
                         std::string(row.name) + " in " + rawValue(appearance).toStdString());
        // Fixed colours are those whose names start with "loud" or "onLoud", plus knob; the table
        // gives each the same light and dark value.
        const bool fixed = std::strncmp(row.name, "loud", 4) == 0 ||
                           std::strncmp(row.name, "onLoud", 6) == 0 || std::strcmp(row.name, "knob") == 0;
        EXPECT_EQ(row.colour.isFixed(), fixed) << row.name;
    }
    // One definition behind both names.
    EXPECT_EQ(&VD::teal, &VDKit::teal);
}

// The root is light high contrast and the panel dark high contrast, so the leaf resolves through
// the panel, its nearest setting.
TEST(Palette, WidgetResolvesAgainstNearestAppearanceOnItsParentChain) {
    QWidget root;
    auto* panel = new QWidget(&root);
    auto* leaf = new QWidget(panel);
    Appearance::set(&root, AppearanceName::lightHighContrast);
    Appearance::set(panel, AppearanceName::darkHighContrast);
    expectColour(VD::teal.resolve(leaf), {0.1333, 0.7647, 0.698}, "teal under dark");
    expectColour(VD::loudTeal.resolve(leaf), {0.0549, 0.6314, 0.5765}, "loudTeal under dark");
    // Clearing the panel makes the leaf look past it to the root's high-contrast light.
    Appearance::set(panel, std::nullopt);
    expectColour(VD::line.resolve(leaf), {0.0667, 0.0706, 0.0784, 0.08}, "line under high-contrast light");
    // A value the kit does not know draws light; it does not hand the choice to the parent.
    Appearance::set(&root, AppearanceName::dark);
    panel->setProperty("vdAppearance", "sepia");
    EXPECT_EQ(Appearance::of(leaf), AppearanceName::light);
    expectColour(VD::ink.resolve(leaf), {0.0667, 0.0706, 0.0784}, "ink under an unknown appearance");
}

// Each instance takes an environment pair of appearance and reduce-motion strings. Empty or
// unrecognised strings fall back to the application palette for the name and give no reduced
// motion.
TEST(AppearanceService, SettingBeatsEnvironmentWhichBeatsPalette) {
    const QPalette original = QApplication::palette();
    QPalette darkPalette = original;
    darkPalette.setColor(QPalette::Window, QColor(30, 30, 32));

    Appearance fromEnvironment({"lightHighContrast", "1"});
    Appearance fromPalette({"", ""});
    Appearance invalid({"sepia", "maybe"});
    EXPECT_EQ(fromEnvironment.name(), AppearanceName::lightHighContrast);
    EXPECT_TRUE(fromEnvironment.reduceMotion());
    EXPECT_FALSE(fromPalette.reduceMotion());
    EXPECT_EQ(invalid.name(), Appearance::fromPalette(original));

    QSignalSpy paletteChanges(&fromPalette, &Appearance::changed);
    QSignalSpy environmentChanges(&fromEnvironment, &Appearance::changed);
    // Only the palette-driven instance follows the application palette. The environment-driven one
    // keeps its value and emits nothing.
    QApplication::setPalette(darkPalette);
    EXPECT_EQ(fromPalette.name(), AppearanceName::dark);
    EXPECT_EQ(fromEnvironment.name(), AppearanceName::lightHighContrast);
    EXPECT_EQ(environmentChanges.count(), 0);
    QApplication::setPalette(original);
    EXPECT_EQ(fromPalette.name(), Appearance::fromPalette(original));
    // Switching to dark and back makes two changes, unless the original palette was already dark,
    // in which case there are none.
    EXPECT_EQ(paletteChanges.count(), Appearance::fromPalette(original) == AppearanceName::dark ? 0 : 2);

    // The two setters each change a value and each emit once, giving a count of 2.
    fromEnvironment.setAppearanceSetting(AppearanceName::darkHighContrast);
    fromEnvironment.setReduceMotionSetting(false);
    EXPECT_EQ(fromEnvironment.name(), AppearanceName::darkHighContrast);
    EXPECT_TRUE(fromEnvironment.dark());
    EXPECT_FALSE(fromEnvironment.reduceMotion());
    EXPECT_EQ(environmentChanges.count(), 2);
    // Clearing the setting falls back to the environment value, not the palette.
    fromEnvironment.setAppearanceSetting(std::nullopt);
    EXPECT_EQ(fromEnvironment.name(), AppearanceName::lightHighContrast);
}

TEST(VDAppIdentity, RawValuesNamesAndAccentFamilies) {
    struct Row {
        const char* raw;
        VDApp app;
        const char* name;
        const VDColor& accent;
        const VDColor& onAccent;
        const VDColor& loud;
        const VDColor& onLoud;
    };
    const Row rows[] = {
        {"tonwell", VDApp::tonwell, "Tonwell", VD::coral, VD::onCoral, VD::loudCoral, VD::onLoudCoral},
        {"harborlift", VDApp::harborlift, "Harborlift", VD::indigo, VD::onIndigo, VD::loudIndigo,
         VD::onLoudIndigo},
        {"corvale", VDApp::corvale, "Corvale", VD::teal, VD::onTeal, VD::loudTeal, VD::onLoudTeal},
    };
    ASSERT_EQ(VDApp::allCases.size(), std::size(rows));
    for (size_t i = 0; i < std::size(rows); ++i) {
        const Row& row = rows[i];
        // allCases must list the apps in table order; the comparison goes through the underlying
        // Value.
        EXPECT_EQ(VDApp::allCases[i], row.app.operator VDApp::Value());
        EXPECT_EQ(row.app.rawValue(), row.raw);
        // fromRawValue must round-trip each raw value.
        EXPECT_EQ(VDApp::fromRawValue(row.raw), row.app);
        EXPECT_EQ(row.app.name(), QString::fromLatin1(row.name));
        // Accent and loud families are compared by address, so each must be the shared palette
        // object.
        EXPECT_EQ(&row.app.accent(), &row.accent);
        EXPECT_EQ(&row.app.onAccent(), &row.onAccent);
        EXPECT_EQ(&row.app.loud(), &row.loud);
        EXPECT_EQ(&row.app.onLoud(), &row.onLoud);
    }
    // Only exact lowercase strings parse: case differences, trailing spaces and the empty string
    // all give nullopt.
    for (const char* wrong : {"Tonwell", "CORVALE", "", "tonwell "})
        EXPECT_FALSE(VDApp::fromRawValue(wrong).has_value()) << wrong;
}

// With nothing set anywhere, Tonwell is the default. The nearest ancestor's setting wins, and a
// setting on section does not reach up to root.
TEST(VDAppIdentity, TravelsDownTheWidgetTreeWithTonwellAsDefault) {
    QWidget root;
    auto* section = new QWidget(&root);
    auto* row = new QWidget(section);
    EXPECT_EQ(vdApp(row), VDApp::tonwell);
    setVdApp(&root, VDApp::harborlift);
    EXPECT_EQ(vdApp(row), VDApp::harborlift);
    setVdApp(section, VDApp::corvale);
    EXPECT_EQ(vdApp(row), VDApp::corvale);
    EXPECT_EQ(vdApp(&root), VDApp::harborlift);
    // The identity is stored as its raw string in a widget property under VDAppKey.
    EXPECT_EQ(root.property(VDAppKey).toString(), "harborlift");
}

} // namespace
} // namespace tw
