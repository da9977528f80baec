#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace tw::host {

// The update feed: one JSON object describing the newest build, at most `maxBytes` long.
//
//   {
//     "version": "1.2.0",                          shown to the user
//     "build": "42",                               compared with the bundle's "CFBundleVersion"
//     "url": "https://example.com/Tonwell-1.2.0.zip",  the archive; https only
//     "length": 1834210,                           the archive's size in bytes
//     "signature": "…"                             Base64 of the archive's 64-byte Ed25519 signature
//   }
//
// Build numbers are whole numbers separated by dots ("42", "1.2.3"), compared part by part; a missing
// part counts as 0.
struct UpdateFeed {
    static constexpr std::size_t maxBytes = 64 * 1024;

    std::string version;
    std::string build;
    std::string url;
    std::uint64_t length = 0;
    // Raw bytes.
    std::string signature;

    // The feed, or why it is malformed.
    static std::variant<UpdateFeed, std::string> parse(std::string_view bytes);
    // Negative, zero or positive as `a` is older than, the same as or newer than `b`; none when either is
    // no build number.
    static std::optional<int> compareBuilds(std::string_view a, std::string_view b);
};

} // namespace tw::host
