/*
 * Checks that HostBundle finds a bundle from the path of an executable under Contents/MacOS,
 * derives the bundle's root and Resources folder, and reads the identifier and version keys from
 * its Info.plist. A parameterised test runs once for each bundle the build places under
 * TW_BINARY_DIR. A second test covers an executable outside any bundle and the path shapes that
 * the static bundleOf rejects.
 */
#include "Platform/Host/HostBundle.h"

#include <gtest/gtest.h>
#include <ostream>

namespace tw::host {
namespace {

namespace fs = std::filesystem;

// One built bundle to check: its root folder, the executable's file name under Contents/MacOS, and
// the identifier its Info.plist must hold. name labels the case.
struct BundleCase {
    const char* name;
    fs::path bundle;
    fs::path executable;
    const char* identifier;
};

// gtest finds this overload by argument lookup, so failure messages show only the case name
// instead of the struct's raw bytes.
void PrintTo(const BundleCase& c, std::ostream* out) {
    *out << c.name;
}

class HostBundleTest : public ::testing::TestWithParam<BundleCase> {};

// The bundles the build assembles, found from their executables as the running programs find them.
TEST_P(HostBundleTest, FindsTheBundleFromItsExecutableAndReadsInfoPlist) {
    const auto& c = GetParam();
    HostBundle bundle(c.bundle / "Contents" / "MacOS" / c.executable);
    EXPECT_EQ(bundle.bundlePath(), c.bundle);
    EXPECT_EQ(bundle.resourcesPath(), c.bundle / "Contents" / "Resources");
    EXPECT_EQ(bundle.identifier(), c.identifier);
    auto version = bundle.infoValue("CFBundleShortVersionString");
    ASSERT_TRUE(version && version->asString());
    EXPECT_FALSE(version->asString()->empty());
    EXPECT_TRUE(bundle.infoValue("CFBundleVersion"));
    // A key that is absent yields an empty result rather than an error.
    EXPECT_FALSE(bundle.infoValue("NoSuchKey"));
}

INSTANTIATE_TEST_SUITE_P(Built, HostBundleTest,
                         ::testing::Values(BundleCase{"Agent", fs::path(TW_BINARY_DIR) / "Tonwell.app",
                                                      "Tonwell", "com.marbleford.tonwell"},
                                           BundleCase{"Settings",
                                                      fs::path(TW_BINARY_DIR) /
                                                          "Tonwell.app/Contents/Helpers/Tonwell Settings.app",
                                                      "Tonwell Settings", "com.marbleford.tonwell.settings"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A default-constructed HostBundle has no identifier and no Info values. A Contents/MacOS parent
// alone is not enough for bundleOf, and neither is an executable placed under Resources.
TEST(HostBundleOutside, AnExecutableOutsideABundleHasNoIdentifier) {
    HostBundle bundle;
    EXPECT_FALSE(bundle.identifier());
    EXPECT_FALSE(bundle.infoValue("CFBundleIdentifier"));
    EXPECT_FALSE(HostBundle::bundleOf("/usr/bin/Contents/MacOS/tool"));
    EXPECT_FALSE(HostBundle::bundleOf("/Applications/Tonwell.app/Contents/Resources/Tonwell"));
    EXPECT_EQ(HostBundle::bundleOf("/Applications/Tonwell.app/Contents/MacOS/Tonwell"),
              fs::path("/Applications/Tonwell.app"));
}

} // namespace
} // namespace tw::host
