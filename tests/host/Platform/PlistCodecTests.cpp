/*
 * Tests the guarded property-list decoder and encoder: hostile inputs over the depth, object-count
 * or byte limits must fail rather than reach libplist, strings holding NUL are refused whole, and
 * values are round-tripped through both XML and binary forms. Each test builds its bytes with
 * helpers from the shared test support and checks the optional result of decode, then the
 * dictionary entry under a known key. The representable check is tested alongside encode and
 * decode, so a value it accepts must read back equal in both formats.
 */
#include "Platform/Host/PlistCodec.h"
#include "tests/host/HostTestSupport.h"

#include <gtest/gtest.h>

namespace tw::host {
namespace {

using namespace std::chrono;

// Builds a date from whole seconds since the Unix epoch, for cases placed exactly on the 32-bit
// boundaries.
PlistDate dateAt(std::int64_t unixSeconds) {
    return PlistDate{system_clock::time_point(seconds(unixSeconds))};
}

// Each hostile list would crash libplist (deep nesting) or hold the thread for minutes (references);
// the same shape within the limits decodes.
TEST(PlistCodec, ListsBeyondTheLimitsFailBeforeLibplistParsesThem) {
    // One row per input: a label for failure messages, the encoded bytes, and the key whose array
    // value must be present when the input decodes.
    struct Case {
        const char* name;
        std::string bytes;
        const char* key;
    } hostile[] =
        {
            {"XML nested 200,000 deep", test::nestedPlist(200'000), "deep"},
            {"binary nested 200,000 deep", test::nestedBinaryPlist(200'000), "deep"},
            {"binary references doubling 40 times", test::sharedReferenceBomb(40), "bomb"},
        },
      fine[] = {
          {"XML nested 100 deep", test::nestedPlist(100), "deep"},
          {"binary nested 500 deep", test::nestedBinaryPlist(500), "deep"},
          {"binary references doubling 10 times", test::sharedReferenceBomb(10), "bomb"},
      };
    // Every hostile row must come back empty, with the default limits.
    for (const auto& c : hostile)
        EXPECT_FALSE(PlistCodec::decode(c.bytes)) << c.name;
    // The 40-fold reference bomb is under 1 KiB, so the byte limit alone cannot stop it; only
    // counting objects as they are expanded through references can.
    EXPECT_LT(test::sharedReferenceBomb(40).size(), 1024u);
    for (const auto& c : fine) {
        auto value = PlistCodec::decode(c.bytes);
        // ASSERT stops this case before at() is reached on a missing dictionary.
        ASSERT_TRUE(value && value->asDictionary()) << c.name;
        EXPECT_TRUE(value->asDictionary()->at(c.key).asArray()) << c.name;
    }
}

TEST(PlistCodec, EachLimitIsEnforced) {
    // Small limits that put each boundary within reach of cheap inputs.
    PlistCodec::Limits limits{.maxBytes = 4096, .maxDepth = 20, .maxObjects = 1000};
    // 2^9 arrays + the dictionary and its key fit in 1000 objects; 2^10 do not.
    EXPECT_TRUE(PlistCodec::decode(test::sharedReferenceBomb(8), limits));
    // Doubling once more crosses 1000 objects, so only the object limit refuses this one.
    EXPECT_FALSE(PlistCodec::decode(test::sharedReferenceBomb(9), limits));
    // 19 nested arrays decode under maxDepth 20 and 20 do not, in both formats, which pins the
    // boundary on each side.
    for (auto deep : {test::nestedPlist(19), test::nestedBinaryPlist(19)})
        EXPECT_TRUE(PlistCodec::decode(deep, limits));
    for (auto tooDeep : {test::nestedPlist(20), test::nestedBinaryPlist(20)})
        EXPECT_FALSE(PlistCodec::decode(tooDeep, limits));
    // Comments and CDATA neither open nor close arrays.
    auto commented = "<!-- </array></array> --><![CDATA[ </dict> ]]>" + test::nestedPlist(20);
    // If the markup inside the comment and the CDATA were counted, the two closing arrays would
    // cancel two levels and this 20-deep list would slip under the limit; it must still fail.
    EXPECT_FALSE(PlistCodec::decode(commented, limits));
    // A 5000-character string makes the encoded XML larger than maxBytes 4096.
    auto big = PlistCodec::encode(PlistValue(PlistDictionary{{"k", std::string(5000, 'x')}}),
                                  PlistCodec::Format::xml);
    EXPECT_FALSE(PlistCodec::decode(big, limits));
    // The same bytes decode with the default limits, so only maxBytes refused them above.
    EXPECT_TRUE(PlistCodec::decode(big));
}

// libplist aborts on reading a key, or a string outside ASCII, that holds U+0000, and cuts an ASCII one
// short: a list holding one is refused whole, as a corrupt file is, and nothing else is.
TEST(PlistCodec, StringsHoldingNulAreRefusedNeitherCutShortNorFatal) {
    const std::string nul(1, '\0');
    // Wraps a key and a string in a one-entry XML dictionary, with no escaping, so a raw NUL
    // reaches the parser.
    auto xml = [](const std::string& key, const std::string& string) {
        return "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>" + key + "</key><string>" + string +
               "</string></dict></plist>";
    };
    // A binary ASCII string object: marker 0x5 in the high four bits, length in the low four, so
    // only up to 14 characters fit; "a", NUL, "b" gives 0x53.
    auto ascii = [](const std::string& text) { return static_cast<char>(0x50 + text.size()) + text; };
    // A binary UTF-16 string object: marker 0x6 with the unit count, then each unit big-endian,
    // high byte first.
    auto utf16 = [](const std::u16string& text) {
        std::string out(1, static_cast<char>(0x60 + text.size()));
        for (char16_t unit : text)
            out += {static_cast<char>(unit >> 8), static_cast<char>(unit & 0xff)};
        return out;
    };
    struct Case {
        const char* name;
        std::string bytes;
        // Empty means the whole list must be refused; otherwise the UTF-8 text expected under "k".
        std::optional<std::string> value; // under "k"
    } cases[] = {
        {"XML string", xml("k", "a" + nul + "b"), std::nullopt},
        {"XML key", xml("k" + nul + "x", "v"), std::nullopt},
        {"XML comment", "<!--" + nul + "-->" + xml("k", "v"), std::nullopt},
        {"binary ASCII string", test::binaryDictionary(ascii("k"), ascii("a" + nul + "b")), std::nullopt},
        {"binary ASCII key", test::binaryDictionary(ascii("k" + nul + "x"), ascii("v")), std::nullopt},
        {"binary UTF-16 string", test::binaryDictionary(ascii("k"), utf16(std::u16string(u"\u00e9\0", 2))),
         std::nullopt},
        {"binary UTF-16 key", test::binaryDictionary(utf16(std::u16string(u"k\u00e9\0", 3)), ascii("v")),
         std::nullopt},
        // Units 0x0100 0x0001: zero bytes side by side, but across two units.
        {"binary UTF-16 string without NUL", test::binaryDictionary(ascii("k"), utf16(u"\u0100\u0001")),
         "\xC4\x80\x01"},
        {"XML string without NUL", xml("k", "K\xC3\xB6pfh\xC3\xB6rer"), "K\xC3\xB6pfh\xC3\xB6rer"},
    };
    for (const auto& c : cases) {
        auto decoded = PlistCodec::decode(c.bytes);
        // A refused case must produce no value at all, not a dictionary with the string cut at the
        // NUL.
        if (!c.value) {
            EXPECT_FALSE(decoded) << c.name;
            continue;
        }
        ASSERT_TRUE(decoded && decoded->asDictionary()) << c.name;
        // The exact comparison shows the decoded text was neither cut short nor changed.
        EXPECT_EQ(decoded->asDictionary()->at("k"), PlistValue(*c.value)) << c.name;
    }
}

// The binary form keeps dates to the microsecond on both sides of its epoch, 2001-01-01.
TEST(PlistCodec, BinaryDatesKeepTheirFractionBeforeAndAfter2001) {
    // Microseconds from the Unix epoch to 2001-01-01.
    const std::int64_t epoch2001 = 978'307'200'000'000;
    // Offsets from 2001 in microseconds, each with a fraction: a quarter second on both sides, a
    // whole second before, zero, and a point 0.9375 s short of the earliest 32-bit second, so a
    // fraction must survive even at the negative edge.
    for (std::int64_t micros : {-100'250'000ll, -2'147'483'647'937'500ll, -1'000'000ll, 100'250'000ll, 0ll}) {
        PlistValue date(PlistDate{system_clock::time_point(microseconds(epoch2001 + micros))});
        auto back =
            PlistCodec::decode(PlistCodec::encode(PlistDictionary{{"d", date}}, PlistCodec::Format::binary));
        ASSERT_TRUE(back && back->asDictionary()) << micros;
        EXPECT_EQ(back->asDictionary()->at("d"), date) << micros;
    }
}

// A value counts as representable only when encoding it and decoding the result gives it back
// unchanged in both formats.
TEST(PlistCodec, ValuesThatWouldReadBackChangedAreNotRepresentable) {
    // libplist keeps dates as 32-bit seconds from 2001-01-01, strings up to their first NUL, and text that
    // is not ASCII as UTF-16 in the binary form.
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
        {"string of every UTF-8 length", "a\xC3\xB6\xE2\x82\xAC\xF0\x9F\x8E\xA7", true},
        {"string with a stray byte", "0.1.0\xFF", false},
        {"string with a cut sequence", "K\xC3", false},
        {"string with an overlong slash", "\xC0\xAF", false},
        {"string with a surrogate", "\xED\xA0\x80", false},
        {"key that is not UTF-8", PlistDictionary{{"\xFE", 1}}, false},
        {"key with NUL", PlistDictionary{{"ok", PlistDictionary{{std::string("a\0b", 3), 1}}}}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PlistCodec::representable(c.value), c.representable) << c.name;
        // Only representable values are round-tripped; the rest are checked by the flag alone.
        if (!c.representable)
            continue;
        for (auto format : {PlistCodec::Format::xml, PlistCodec::Format::binary}) {
            // Each value sits under "k" in a dictionary, as the top of a list is here.
            auto back =
                PlistCodec::decode(PlistCodec::encode(PlistValue(PlistDictionary{{"k", c.value}}), format));
            ASSERT_TRUE(back && back->asDictionary()) << c.name;
            EXPECT_EQ(back->asDictionary()->at("k"), c.value) << c.name;
        }
    }
}

} // namespace
} // namespace tw::host
