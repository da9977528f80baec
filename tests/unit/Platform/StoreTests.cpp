/*
 * Checks how MemoryStore turns stored values into numbers. Integers from reals and strings are
 * truncated, clamped to the int64 range, and read 0 when not a number. Reals parsed from strings
 * use a dot as the decimal separator even when the process locale is German.
 */
#include "Platform/Sim/MemoryStore.h"
#include "tests/support/GermanNumbers.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace {

using namespace tw;
using sim::MemoryStore;

// These two limits are the clamp targets for every out-of-range reading below.
constexpr auto int64Max = std::numeric_limits<std::int64_t>::max();
constexpr auto int64Min = std::numeric_limits<std::int64_t>::min();

struct IntegerCase {
    const char* name;
    PlistValue stored;
    std::int64_t expected;
};

// 2^63 as a double is one past int64Max, so it clamps down to it. -2^63 is exactly int64Min.
// Fractions truncate toward zero, so 2.9 reads 2 and -2.9 reads -2.
TEST(StoreInteger, ReadsEveryStoredFormWithoutUndefinedConversions) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const IntegerCase cases[] = {
        {"NaN", nan, 0},
        {"infinity", inf, int64Max},
        {"minus infinity", -inf, int64Min},
        {"1e300", 1e300, int64Max},
        {"-1e300", -1e300, int64Min},
        {"2^63", 9223372036854775808.0, int64Max},
        {"-2^63", -9223372036854775808.0, int64Min},
        {"2.9 truncates", 2.9, 2},
        {"-2.9 truncates", -2.9, -2},
        {"string", " +42", 42},
        {"string with a fraction", "2.5", 2},
        {"string beyond the range", "99999999999999999999", int64Max},
        {"negative string beyond the range", "-99999999999999999999", int64Min},
        {"not a number", "abc", 0},
        {"Boolean", true, 1},
    };
    for (const auto& c : cases) {
        // Each case gets a fresh store, so no earlier value can leak into the next case.
        MemoryStore store;
        store.set("k", c.stored);
        EXPECT_EQ(store.integer("k"), c.expected) << c.name;
    }
}

struct RealCase {
    const char* text;
    double expected;
};

// The C library's number parsing follows LC_NUMERIC, which Qt sets from the environment.
TEST(StoreReal, StringsReadTheSameUnderAGermanLocale) {
    // The guard switches number formatting to German for the test's lifetime. When that cannot be
    // done, the test is skipped rather than passing vacuously.
    test::GermanNumbers german;
    if (!german.active())
        GTEST_SKIP() << test::GermanNumbers::skipReason;
    // "2,5" reads 2.0 because parsing stops at the comma, which shows that the German decimal
    // comma is not honoured. "1e-400" underflows to 0.
    const RealCase cases[] = {
        {"2.5", 2.5}, {" -0.25", -0.25}, {"+1e3", 1000.0}, {"1e-400", 0.0},
        {"2,5", 2.0}, {"junk", 0.0},     {"", 0.0},
    };
    for (const auto& c : cases) {
        MemoryStore store;
        store.set("k", c.text);
        EXPECT_EQ(store.real("k"), c.expected) << c.text;
    }
    // Unlike integer(), overflow here gives a signed infinity instead of a clamped value.
    MemoryStore store;
    store.set("k", "1e400");
    EXPECT_EQ(store.real("k"), std::numeric_limits<double>::infinity());
    store.set("k", "-1e400");
    EXPECT_EQ(store.real("k"), -std::numeric_limits<double>::infinity());
}

} // namespace
