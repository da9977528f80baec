/*
 * Exercises UpdateConfiguration's three checks: strict Base64 decoding, the https test for the
 * feed address, and read(), which returns either a configuration or a problem string. read()
 * checks the signing key before the feed address, so a bundle is filled in step by step, one
 * failure at a time.
 */
#include "Platform/Sim/SimBundle.h"
#include "Platform/SoftwareUpdater.h"
#include "Platform/UpdateConfiguration.h"

#include <gtest/gtest.h>

namespace tw {
namespace {

// One text decodes to one value: anything but canonical padded Base64 is refused.
TEST(UpdateConfiguration, Base64IsStrict) {
    struct Case {
        const char* text;
        std::optional<std::string> bytes;
    };
    // "TQ==" decodes to "M" with four leftover zero bits. T is 19 and Q is 16, giving 010011
    // 010000. In "TR==", R is 17, so the leftover bits are 0001 and are not zero, and the text is
    // refused.
    const Case cases[] = {
        {"", std::string()},        {"TWFu", std::string("Man")}, {"TWE=", std::string("Ma")},
        {"TQ==", std::string("M")}, {"TWE", std::nullopt}, // unpadded
        {"TW=E", std::nullopt},                            // padding inside
        {"T===", std::nullopt},                            // three padding characters
        {"TQ==TWFu", std::nullopt},                        // padding before the end
        {"TR==", std::nullopt},                            // bits left over
        {"TWF u", std::nullopt},                           // whitespace
        {"TWF-", std::nullopt},                            // URL alphabet
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(UpdateConfiguration::decodeBase64(c.text), c.bytes);
    }
}

TEST(UpdateConfiguration, TheFeedMustBeAnHttpsAddress) {
    // The scheme matches case-insensitively and a port is allowed.
    for (const char* url :
         {"https://example.com/feed.json", "HTTPS://example.com", "https://127.0.0.1:8443/f"})
        EXPECT_TRUE(UpdateConfiguration::isHttps(url)) << url;
    for (const char* url :
         {"http://example.com/feed.json", "https://", "https:///feed", "ftp://example.com",
          "file:///etc/passwd", "https://exa mple.com", " https://example.com", "httpsx://a"})
        EXPECT_FALSE(UpdateConfiguration::isHttps(url)) << url;
}

TEST(UpdateConfiguration, ReadsTheKeyAndFeedFromTheBundle) {
    sim::SimBundle bundle;
    // Yields the problem text, or an empty string once read() succeeds.
    auto problem = [&] {
        auto result = UpdateConfiguration::read(bundle);
        auto* text = std::get_if<std::string>(&result);
        return text ? *text : std::string();
    };
    // With nothing in the bundle, the missing key is reported first. The feed is not looked at
    // yet.
    EXPECT_EQ(problem(), "The update signing key is not a Base64 Ed25519 public key.");
    // 33 bytes: Base64, but no Ed25519 key.
    bundle.setInfoValue(SoftwareUpdateFramework::publicKeyKey, std::string(44, 'A'));
    EXPECT_EQ(problem(), "The update signing key is not a Base64 Ed25519 public key.");
    // 43 characters plus one '=' make 10 full groups (30 bytes) and a final group of 2 bytes. That
    // is 32 bytes, so the key passes and the feed is checked next.
    bundle.setInfoValue(SoftwareUpdateFramework::publicKeyKey, std::string(43, 'A') + "=");
    EXPECT_EQ(problem(), "The update feed address is missing.");
    bundle.setInfoValue(SoftwareUpdateFramework::feedURLKey, "http://example.com/feed.json");
    // The refused address is echoed in the message.
    EXPECT_EQ(problem(), "The update feed address is not an https address: http://example.com/feed.json");
    bundle.setInfoValue(SoftwareUpdateFramework::feedURLKey, "https://example.com/feed.json");
    auto result = UpdateConfiguration::read(bundle);
    ASSERT_TRUE(std::holds_alternative<UpdateConfiguration>(result));
    EXPECT_EQ(std::get<UpdateConfiguration>(result).feedURL, "https://example.com/feed.json");
}

} // namespace
} // namespace tw
