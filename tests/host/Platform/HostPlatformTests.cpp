#include "Platform/Host/HostPlatform.h"
#include "tests/host/HostTestSupport.h"
#include "tests/support/GermanNumbers.h"

#include <clocale>
#include <cstdlib>
#include <gtest/gtest.h>

namespace tw::host {
namespace {

// Qt sets the C library's locale from the environment, as it does for a German user.
TEST(HostPlatform, NumbersInTheSettingsFileSurviveAGermanLocale) {
    tw::test::GermanNumbers german;
    if (!german.active())
        GTEST_SKIP() << tw::test::GermanNumbers::skipReason;
    test::TempDir dir;
    const char* before = std::getenv("XDG_CONFIG_HOME");
    std::string saved = before ? before : "";
    ::setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
    {
        HostPlatform platform("com.marbleford.test");
        EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
        platform.store().set("gain", 1.5);
        PlistFileStore reader(PlistFileStore::defaultFolder(), "com.marbleford.test");
        EXPECT_EQ(reader.real("gain"), 1.5);
    }
    if (before)
        ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    else
        ::unsetenv("XDG_CONFIG_HOME");
}

} // namespace
} // namespace tw::host
