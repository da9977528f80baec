#include "Platform/Host/HostUnicodeText.h"
#include "Platform/Sim/SimUnicodeText.h"

#include <QLocale>
#include <QString>
#include <gtest/gtest.h>
#include <string_view>

namespace tw::host {
namespace {

// The agent names keys and reads battery values with the host's text services; they must answer as the
// simulated Mac's do, which the tests of those readers use.
TEST(HostUnicodeText, UpperCaseAndNumbersAsTheSimulatedMacs) {
    const struct {
        const char* text;
        const char* upper;
        bool number;
    } cases[] = {
        {"ä", "Ä", false},
        {"ա", "Ա", false},  // Armenian
        {"ά", "Ά", false},  // Greek with an accent
        {"ß", "SS", false}, // a capital of two letters
        {"8\u0660", "8\u0660", true},
        {"\u216b", "\u216b", true}, // ROMAN NUMERAL TWELVE, a letter number
        {"\u00bd", "\u00bd", true},
        {"%\u066a", "%\u066a", false},
    };
    const HostUnicodeText host;
    const sim::SimUnicodeText simulated;
    for (const auto& c : cases) {
        EXPECT_EQ(host.uppercased(c.text), c.upper) << c.text;
        EXPECT_EQ(simulated.uppercased(c.text), c.upper) << c.text;
        EXPECT_EQ(host.containsNumber(c.text), c.number) << c.text;
        EXPECT_EQ(simulated.containsNumber(c.text), c.number) << c.text;
    }
}

int sign(int comparison) {
    return (comparison > 0) - (comparison < 0);
}

// Under the C locale, the default of many Linux machines as C.UTF-8, Qt alone would compare code points and
// put "Équipe" after "Zoom". There the language-neutral Unicode order holds; any other locale keeps its own.
TEST(HostUnicodeText, CollatesByTheRootOrderUnderTheCLocale) {
    const struct {
        const char* a;
        const char* b;
        int root; // the order under the C locale
        int swedish;
    } cases[] = {
        {"Équipe", "Zoom", -1, -1},   {"équipe", "ÉQUIPE", 0, 0}, // case does not count
        {"equipe", "équipe", -1, -1},                             // accents do
        {"apple", "Banana", -1, -1},  {"Öl", "Zoom", -1, 1},      // Swedish puts Ö after Z
    };
    for (const char* name : {"C", "C.UTF-8", "POSIX", "sv_SE"}) {
        const HostUnicodeText host{QLocale(QString::fromLatin1(name))};
        const bool swedish = std::string_view(name) == "sv_SE";
        for (const auto& c : cases) {
            EXPECT_EQ(sign(host.localizedCaseInsensitiveCompare(c.a, c.b)), swedish ? c.swedish : c.root)
                << name << ": " << c.a << " against " << c.b;
            EXPECT_EQ(sign(host.localizedCaseInsensitiveCompare(c.b, c.a)), -(swedish ? c.swedish : c.root))
                << name << ": " << c.b << " against " << c.a;
        }
    }
}

// The agent takes the system's locale. Also run with LC_ALL=C.UTF-8 (see tests/CMakeLists.txt).
TEST(HostUnicodeText, TheSystemsCLocaleCollatesByTheRootOrder) {
    if (QLocale::system().language() != QLocale::C)
        GTEST_SKIP() << "the system's locale is " << QLocale::system().name().toStdString();
    const HostUnicodeText host;
    EXPECT_LT(host.localizedCaseInsensitiveCompare("Équipe", "Zoom"), 0);
    EXPECT_EQ(host.localizedCaseInsensitiveCompare("équipe", "ÉQUIPE"), 0);
}

} // namespace
} // namespace tw::host
