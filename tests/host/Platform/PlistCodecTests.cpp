#include "Platform/Host/PlistCodec.h"
#include "tests/host/HostTestSupport.h"

#include <gtest/gtest.h>

namespace tw::host {
namespace {

using namespace std::chrono;

PlistDate dateAt(std::int64_t unixSeconds) {
    return PlistDate{system_clock::time_point(seconds(unixSeconds))};
}

TEST(PlistCodec, NestingBeyondTheLimitFailsTheDecodeWithoutExhaustingTheStack) {
    EXPECT_FALSE(PlistCodec::decode(test::nestedPlist(20'000)));
    auto shallow = PlistCodec::decode(test::nestedPlist(100));
    ASSERT_TRUE(shallow && shallow->asDictionary());
    EXPECT_TRUE(shallow->asDictionary()->at("deep").asArray());
}

TEST(PlistCodec, ValuesThatWouldReadBackChangedAreNotRepresentable) {
    // libplist keeps dates as 32-bit seconds from 2001-01-01 and strings up to their first NUL.
    const std::int64_t epoch2001 = 978'307'200;
    const std::int64_t int32Max = 2'147'483'647;
    struct Case {
        const char* name;
        PlistValue value;
        bool representable;
    } cases[] = {
        {"every type", test::everyType(), true},
        {"latest date", dateAt(epoch2001 + int32Max), true},
        {"earliest date", dateAt(epoch2001 - int32Max - 1), true},
        {"date in 2100", dateAt(4'102'444'800), false},
        {"date in 1900 inside an array", PlistArray{1, dateAt(-2'208'988'800)}, false},
        {"string with NUL", std::string("a\0b", 3), false},
        {"key with NUL", PlistDictionary{{"ok", PlistDictionary{{std::string("a\0b", 3), 1}}}}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PlistCodec::representable(c.value), c.representable) << c.name;
        if (!c.representable)
            continue;
        for (auto format : {PlistCodec::Format::xml, PlistCodec::Format::binary}) {
            auto back =
                PlistCodec::decode(PlistCodec::encode(PlistValue(PlistDictionary{{"k", c.value}}), format));
            ASSERT_TRUE(back && back->asDictionary()) << c.name;
            EXPECT_EQ(back->asDictionary()->at("k"), c.value) << c.name;
        }
    }
}

} // namespace
} // namespace tw::host
