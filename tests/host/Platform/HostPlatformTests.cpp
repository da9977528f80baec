#include "Platform/Host/HostPlatform.h"
#include "tests/host/HostTestSupport.h"
#include "tests/support/GermanNumbers.h"

#include <clocale>
#include <cstdlib>
#include <gtest/gtest.h>

namespace tw::host {
namespace {

// The settings folder of the platforms made meanwhile: a fresh temporary one.
class ConfigHome {
public:
    ConfigHome() {
        if (const char* before = std::getenv("XDG_CONFIG_HOME"))
            saved_ = before;
        ::setenv("XDG_CONFIG_HOME", dir_.path().c_str(), 1);
    }
    ~ConfigHome() {
        if (saved_)
            ::setenv("XDG_CONFIG_HOME", saved_->c_str(), 1);
        else
            ::unsetenv("XDG_CONFIG_HOME");
    }

private:
    test::TempDir dir_;
    std::optional<std::string> saved_;
};

// Qt sets the C library's locale from the environment, as it does for a German user.
TEST(HostPlatform, NumbersInTheSettingsFileSurviveAGermanLocale) {
    tw::test::GermanNumbers german;
    if (!german.active())
        GTEST_SKIP() << tw::test::GermanNumbers::skipReason;
    ConfigHome home;
    HostPlatform platform("com.marbleford.test");
    EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
    platform.store().set("gain", 1.5);
    platform.store().synchronize();
    PlistFileStore reader(PlistFileStore::defaultFolder(), "com.marbleford.test");
    EXPECT_EQ(reader.real("gain"), 1.5);
}

// Writes are held for a moment; a notification that may tell another program to read the file goes out
// only after they are in it.
TEST(HostPlatform, APostHandsTheHeldWritesToTheFileFirst) {
    ConfigHome home;
    HostPlatform platform("com.marbleford.test");
    platform.start();
    PlistFileStore reader(PlistFileStore::defaultFolder(), "com.marbleford.test");
    platform.store().set("gain", 0.25);
    EXPECT_EQ(platform.store().real("gain"), 0.25);
    EXPECT_FALSE(reader.object("gain")) << "held, not yet in the file";
    platform.distributed().post({"com.marbleford.tonwell.status", std::nullopt, {}});
    EXPECT_EQ(reader.real("gain"), 0.25);
}

} // namespace
} // namespace tw::host
