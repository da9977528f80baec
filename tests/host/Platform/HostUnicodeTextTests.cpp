#include "Platform/Host/HostUnicodeText.h"
#include "Platform/Sim/SimUnicodeText.h"

#include <gtest/gtest.h>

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

} // namespace
} // namespace tw::host
